// A text of up to many megabytes written in place through a pointer: no
// zero-fill before it is written, no copy when it grows, large pages where
// the system gives them, and the pages of the last large one for the next.
#pragma once

#include <cstddef>
#include <string_view>

namespace morva::zarnlocal {

class TextBuffer {
 public:
  explicit TextBuffer(size_t capacity);
  ~TextBuffer();
  TextBuffer(TextBuffer&& other) noexcept;
  TextBuffer& operator=(TextBuffer&&) = delete;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Where the next `n` bytes go; Commit says where they ended.
  char* Room(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_ + size_;
  }
  void Commit(const char* end) { size_ = static_cast<size_t>(end - data_); }
  // Empty again, its room kept.
  void Clear() { size_ = 0; }
  size_t size() const { return size_; }
  explicit operator std::string_view() const { return {data_, size_}; }

 private:
  void Grow(size_t n);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace morva::zarnlocal
