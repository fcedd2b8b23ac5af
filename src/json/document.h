// A JSON text held where the reader reads it in place, and the store that
// texts decoded as views point into.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/large_buffer_observer.h"

namespace morva::json {

// The text is held in pieces, each one allocation that never moves, so
// texts viewed in it stay valid while more of it arrives. A token that a
// full piece ends in is read whole from a copy at the start of the next
// piece. Room is taken as the text grows and its pages are left alone
// until text is written into them, so memory follows what has arrived.
class Document {
 public:
  // The free room of the pieces after the first: as much as has arrived,
  // within these bounds, and no less than the token carried, so that a
  // long token is copied into pieces that at least double.
  struct Growth {
    size_t smallest = 64 << 10;
    size_t largest = 64 << 20;
  };

  Document() = default;
  explicit Document(Growth growth) : growth_(growth) {}
  // A copy of text, in one piece.
  explicit Document(std::string_view text);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Bytes of text that have arrived (a carried token counted once).
  size_t size() const { return size_; }
  size_t pieces() const { return pieces_.size(); }
  // The text of a document held in one piece, the first piece otherwise.
  std::string_view text() const;

  // Where the next bytes of text go, and how many fit there: the free end
  // of the last piece.
  char* end();
  size_t freeBytes() const;
  // Notes that n bytes were written at end(); n <= freeBytes().
  void Fill(size_t n);

  // Gives a document without text a first piece of room bytes.
  void Reserve(size_t room);
  // Starts a new last piece of at least room free bytes after a copy of
  // the last carry bytes of the text (a token the last piece ends in), and
  // returns where that copy starts. A last piece that held nothing but
  // those bytes is freed.
  const char* NewPiece(size_t carry, size_t room);
  // The free room the next piece is given (see Growth).
  size_t NextFreeBytes(size_t carry) const;
  // Frees every piece but the last, for a text nothing views any more.
  // Each is passed on to passed, when given, before it is freed: a piece
  // freed amid the heap would stay written, in the process's memory, until
  // the heap gave its room to something else.
  void DropPassed(LargeBufferObserver* passed = nullptr);

 private:
  struct Piece {
    std::unique_ptr<char[]> data;
    size_t used = 0;
    size_t capacity = 0;
  };
  Growth growth_;
  std::vector<Piece> pieces_;
  size_t size_ = 0;
};

using DocumentPtr = std::shared_ptr<const Document>;

// What texts decoded as views point into: the document itself, where a
// string with escapes is unescaped in place (its text is never longer
// than its escaped form, so a document is decoded once), and copies for
// the strings whose bytes that are not UTF-8 are read as U+FFFD, which
// takes more room than they did. Such bytes are rare in answers, so the
// copies take little room.
//
// A store may also hold no document at all and copy every text read: the
// document is then let go as it is read, and a listing of short texts
// costs their copies, packed in blocks, instead of its whole answer.
class TextStore {
 public:
  explicit TextStore(DocumentPtr document) : document_(std::move(document)) {}
  // A store of copies alone (see copies).
  TextStore() = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  const Document& document() const { return *document_; }
  // Whether every text read is copied into the store rather than viewed
  // in the document, which nothing then keeps.
  bool copies() const { return document_ == nullptr; }
  // A copy of text that lives as long as the store.
  std::string_view Keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > left_) return KeepInNewBlock(text);
    char* at = next_;
    std::memcpy(at, text.data(), text.size());
    next_ += text.size();
    left_ -= text.size();
    return {at, text.size()};
  }
  // A copy of the size bytes at data, at an address that is a multiple of
  // align (at most that of any type), that lives as long as the store: the
  // elements of lists and maps that records view (see json/views.h).
  const void* KeepRun(const void* data, size_t size, size_t align);

 private:
  std::string_view KeepInNewBlock(std::string_view text);

  static constexpr size_t kBlock = 64 << 10;
  DocumentPtr document_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;  // the free end of the last block
  size_t left_ = 0;       // the bytes free there
};

using TextStorePtr = std::shared_ptr<const TextStore>;

}  // namespace morva::json
