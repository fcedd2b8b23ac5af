/*
 * Holds JSON text in heap pieces and packs copied bytes into blocks. Text is written at end() and
 * then counted by Fill, which advances both the last piece's used mark and the total; NewPiece
 * opens more room. TextStore hands out bytes from next_ on and takes a new block when left_ is too
 * small.
 */
#include "json/document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace morva::json {
Document::Document(std::string_view text) {
  Reserve(text.size());
  if (!text.empty()) std::memcpy(end(), text.data(), text.size());
  Fill(text.size());
}

std::string_view Document::text() const {
  if (pieces_.empty()) return {};
  return {pieces_.front().data.get(), pieces_.front().used};
}

char* Document::end() {
  if (pieces_.empty()) return nullptr;
  Piece& last = pieces_.back();
  return last.data.get() + last.used;
}

size_t Document::freeBytes() const {
  return pieces_.empty() ? 0 : pieces_.back().capacity - pieces_.back().used;
}

void Document::Fill(size_t n) {
  if (pieces_.empty()) return;
  // A count past the free room is cut to it, so used never exceeds capacity.
  n = std::min(n, freeBytes());
  pieces_.back().used += n;
  size_ += n;
}

void Document::Reserve(size_t room) {
  if (size_ > 0) return;
  pieces_.clear();
  NewPiece(0, room);
}

const char* Document::NewPiece(size_t carry, size_t room) {
  Piece next;
  next.capacity = carry + room;
  // new char[] leaves the bytes as they are: the pages are touched only
  // when text is written into them.
  next.data.reset(new char[std::max<size_t>(next.capacity, 1)]);
  if (!pieces_.empty()) {
    Piece& last = pieces_.back();
    carry = std::min(carry, last.used);
    std::memcpy(next.data.get(), last.data.get() + last.used - carry, carry);
    // Nothing can view a piece that holds only the token being read.
    if (carry == last.used) pieces_.pop_back();
  } else {
    carry = 0;
  }
  // size_ stays as it is: the carried bytes were counted when they arrived.
  next.used = carry;
  pieces_.push_back(std::move(next));
  return pieces_.back().data.get();
}

size_t Document::NextFreeBytes(size_t carry) const {
  // With the default bounds, 10 KiB arrived gives 64 KiB and 1 MiB gives 1 MiB; a longer carry
  // wins over both.
  return std::max({std::clamp(size_, growth_.smallest, growth_.largest), carry, size_t{1}});
}

void Document::DropPassed(LargeBufferObserver* passed) {
  if (pieces_.size() <= 1) return;
  if (passed != nullptr) {
    for (auto p = pieces_.begin(); p != pieces_.end() - 1; ++p) {
      passed->Passed(p->data.get(), p->capacity);
    }
  }
  // Erasing moves the last Piece to the front, but its characters keep their address.
  pieces_.erase(pieces_.begin(), pieces_.end() - 1);
}

std::string_view TextStore::KeepInNewBlock(std::string_view text) {
  const size_t size = std::max(kBlock, text.size());
  blocks_.emplace_back(new char[size]);
  next_ = blocks_.back().get();
  left_ = size;
  // The block now has room for text, so Keep copies it without coming back here.
  return Keep(text);
}

const void* TextStore::KeepRun(const void* data, size_t size, size_t align) {
  if (size == 0) return nullptr;
  // The bytes up to the next multiple of align: an address of 13 with align 8 skips 3.
  const size_t skip = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || skip + size > left_) {
    // A new block starts where any type may.
    blocks_.emplace_back(new char[std::max(kBlock, size)]);
    next_ = blocks_.back().get();
    left_ = std::max(kBlock, size);
  } else {
    next_ += skip;
    left_ -= skip;
  }
  char* at = next_;
  std::memcpy(at, data, size);
  next_ += size;
  left_ -= size;
  return at;
}

}  // namespace morva::json
