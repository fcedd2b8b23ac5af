// Streaming JSON reader. Values are read in document order through
// callbacks and are valid only inside the callback that received them; the
// text is read in place, checked as it is passed over, and nothing of it is
// copied except the texts a caller asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/compiler.h"
#include "base/error.h"
#include "json/document.h"
#include "json/function_ref.h"
#include "json/large_buffer_observer.h"

namespace morva::json {

enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

// "null", "bool", "number", "string", "array", "object".
std::string_view KindName(Kind kind);

// Containers nested deeper than this are refused.
inline constexpr unsigned kMaxDepth = 1024;

// Equality of two member names. Names are short: up to sixteen bytes they
// are compared as two overlapping words each, with no loop whose end the
// processor would have to guess.
MORVA_ALWAYS_INLINE bool SameName(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  auto word = [](const char* p, auto type) {
    decltype(type) w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  if (n >= 8 && n <= 16) {
    return ((word(a.data(), uint64_t()) ^ word(b.data(), uint64_t())) |
            (word(a.data() + n - 8, uint64_t()) ^ word(b.data() + n - 8, uint64_t()))) == 0;
  }
  if (n >= 4 && n < 8) {
    return ((word(a.data(), uint32_t()) ^ word(b.data(), uint32_t())) |
            (word(a.data() + n - 4, uint32_t()) ^ word(b.data() + n - 4, uint32_t()))) == 0;
  }
  return a == b;
}

// Texts a record takes straight from the reader: the record's member names
// in their listed order, where each one's text goes, and the index of the
// member looked for next (shared with the record's own decoding of the
// members handed to it).
struct TextMembers {
  const std::string_view* names;
  std::string_view* const* slots;
  size_t count;
  size_t* next;
};

class Value {
 public:
  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }

  // Replaces out with the unescaped text of a string value.
  Error ReadString(std::string& out);
  // The same without a copy: out views the document, where escapes are
  // resolved in place (the value then reads as that text), or the store's
  // copy when the string has bytes that are not UTF-8, or when the store
  // copies every text. Only for documents read with a store.
  Error ReadText(std::string_view& out) {
    if (kind_ != Kind::kString || escaped_ || !views_ || copies_) return ReadKeptText(out);
    out = std::string_view(begin_ + 1, static_cast<size_t>(end_ - begin_ - 2));
    return {};
  }
  // A copy of the size bytes at data, aligned to align, that lives as long
  // as the texts ReadText gives: the elements of the lists and maps that
  // records view. Only for documents read with a store.
  Result<const void*> KeepRun(const void* data, size_t size, size_t align);
  Error ReadBool(bool& out);
  // The number as written (checked against the JSON number grammar).
  Result<std::string_view> NumberText();
  Error ReadDouble(double& out);

  // A container is read at most once, through the one of these that fits
  // its kind; one left unread is checked and passed over when its
  // callback returns.
  Error ForEachElement(FunctionRef<Error(Value&)> fn);
  // Keys are unescaped; a key is valid only during its callback.
  Error ForEachMember(FunctionRef<Error(std::string_view key, Value&)> fn);
  // The same for a record of texts: a member named as texts expects next
  // whose value is a string without escapes is stored in its slot (a view
  // of the document, or the store's copy) instead of going to fn. Only for documents read with
  // a store; fn gets every member otherwise.
  Error ForEachMember(const TextMembers& texts,
                      FunctionRef<Error(std::string_view key, Value&)> fn);

  // Where this value starts, as a count of the bytes of text before it,
  // and how many bytes of text have arrived in all, by which a list can
  // be sized from what has arrived. Offset is asked first thing in the
  // value's callback.
  size_t Offset() const;
  size_t Arrived() const;
  // Who is told of large room decoding this value reserves; may be null.
  LargeBufferObserver* largeBuffers() const;

  struct Context;

 private:
  friend struct ValueAccess;
  Error ReadKeptText(std::string_view& out);
  std::string_view Token() const { return {begin_, static_cast<size_t>(end_ - begin_)}; }

  Context* context_ = nullptr;
  const char* begin_ = nullptr;
  // One past a scalar's text; for a container, one past its opening
  // bracket until it is read.
  const char* end_ = nullptr;
  // For a container, where its opening bracket ends as a count of bytes of
  // text, by which it is known whether it has been read.
  size_t opened_ = 0;
  Kind kind_ = Kind::kNull;
  // A string whose text differs from its inside: it holds backslash
  // escapes, or bytes that are not UTF-8 (invalid_), read as U+FFFD.
  bool escaped_ = false;
  bool invalid_ = false;
  bool views_ = false;   // strings may be read as views (a store is kept)
  bool copies_ = false;  // they are read as the store's copies
};

// More text for a document that is read while it arrives: writes up to
// room bytes at to and returns how many, 0 (with an error or ErrEOF) once
// there is no more.
using Refill = FunctionRef<Result<size_t>(char* to, size_t room)>;

// Reads the single JSON value of text, in place.
Error Read(std::string_view text, FunctionRef<Error(Value&)> fn);

// Reads the single JSON value of a document held in one piece, in place.
// With a store (over the same document), strings can be read as views
// (Value::ReadText) that stay valid as long as the store.
Error ReadDocument(const Document& document, TextStore* store, FunctionRef<Error(Value&)> fn,
                   LargeBufferObserver* largeBuffers = nullptr);

// What reading a text that arrives does once its first value is read.
enum class AfterValue : uint8_t {
  kEnd,   // the text must end there: blanks alone may follow
  kLeft,  // reading stops, as a stream decoder does; what follows is left
          // to the caller, and a text that ends before any value gives
          // ErrEOF
};

// Reads document while its text arrives: the text it holds so far (in one
// piece) is read, and refill asked for more at document.end() whenever the
// reader gets to its end, in new pieces as the text grows. Without a store,
// or with one that copies its texts, nothing views the text once it is
// read, and the pieces read past are let go. A failure of refill other than ErrEOF is the error
// returned.
Error ReadArriving(Document& document, TextStore* store, Refill refill,
                   FunctionRef<Error(Value&)> fn, AfterValue after,
                   LargeBufferObserver* largeBuffers = nullptr);

// "json: " and a description of the fault, for syntax errors.
Error SyntaxError(std::string_view what);

}  // namespace morva::json
