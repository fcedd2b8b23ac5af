#include "text_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace morva::zarnlocal {

namespace {

// A mapping rather than the heap: its pages are zeroed once, by the kernel
// when first written, and it grows without a copy. A 4 KiB page fault
// costs microseconds, so a 150 MB answer asks for 2 MiB pages.
char* Map(size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  ::madvise(p, size, MADV_HUGEPAGE);  // only a hint: without large pages it fails, harmlessly
  return static_cast<char*>(p);
}

// Texts this large leave their mapping to the next one: the faults and
// the zeroing of fresh pages are a third of the time a 150 MB answer
// takes to build. One is kept, the last freed.
constexpr size_t kKeptFrom = size_t{32} << 20;

class KeptMapping {
 public:
  // The kept mapping when it is large enough, or a fresh one.
  std::pair<char*, size_t> Take(size_t size) {
    std::lock_guard<std::mutex> lock(mu_);
    if (data_ && size_ >= size) return {std::exchange(data_, nullptr), size_};
    return {Map(size), size};
  }
  void Keep(char* data, size_t size) {
    std::lock_guard<std::mutex> lock(mu_);
    if (data_) ::munmap(data_, size_);
    data_ = data;
    size_ = size;
  }

 private:
  std::mutex mu_;
  char* data_ = nullptr;
  size_t size_ = 0;
};

KeptMapping& Kept() {
  static KeptMapping kept;
  return kept;
}

}  // namespace

TextBuffer::TextBuffer(size_t capacity) {
  capacity = std::max<size_t>(capacity, 1);
  if (capacity >= kKeptFrom) {
    std::tie(data_, capacity_) = Kept().Take(capacity);
  } else {
    data_ = Map(capacity);
    capacity_ = capacity;
  }
}

TextBuffer::~TextBuffer() {
  if (!data_) return;
  if (capacity_ >= kKeptFrom) {
    Kept().Keep(data_, capacity_);
  } else {
    ::munmap(data_, capacity_);
  }
}

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
}

void TextBuffer::Grow(size_t n) {
  size_t capacity = std::max(capacity_ * 2, size_ + n);
  void* p = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
}

}  // namespace morva::zarnlocal
