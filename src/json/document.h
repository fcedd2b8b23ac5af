// A JSON text held the way the parser reads it in place: one allocation
// with the parser's padding behind the text, and the store that texts
// decoded as views point into.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"

namespace morva::json {

// Spare bytes the parser reads past the end of a text.
inline constexpr size_t kPadding = 64;

class Document {
 public:
  Document() = default;
  // A copy of text.
  explicit Document(std::string_view text);

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  // Bytes of text the allocation holds, the padding not counted.
  size_t capacity() const { return capacity_; }
  std::string_view text() const { return {data_.get(), size_}; }

  // Room for at least capacity bytes of text, keeping the text; the bytes
  // past it are not initialised. A body of known length is read into one
  // allocation made once, so a large answer is neither zero-filled nor
  // copied while it grows.
  void Reserve(size_t capacity);
  // Sets the length of the text written into data(); n <= capacity().
  void SetSize(size_t n);

 private:
  std::unique_ptr<char[]> data_;
  // Supplies the pages of a large text ahead of its arrival; declared after
  // data_, so it is stopped before the text is freed.
  std::unique_ptr<platform::PageWarmer> warmer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

using DocumentPtr = std::shared_ptr<const Document>;

// What texts decoded as views point into: the document itself for strings
// without escapes, and copies for those whose unescaped text differs from
// the document's bytes. Escapes are rare in answers, so the copies take
// little room.
class TextStore {
 public:
  explicit TextStore(DocumentPtr document) : document_(std::move(document)) {}
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  const Document& document() const { return *document_; }
  // A copy of text that lives as long as the store.
  std::string_view Keep(std::string_view text);

 private:
  static constexpr size_t kBlock = 64 << 10;
  DocumentPtr document_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;  // bytes taken in the last block
  size_t room_ = 0;  // its size
};

using TextStorePtr = std::shared_ptr<const TextStore>;

}  // namespace morva::json
