#include "json/document.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"

namespace morva::json {

Document::Document(std::string_view text) {
  Reserve(text.size());
  if (!text.empty()) std::memcpy(data_.get(), text.data(), text.size());
  SetSize(text.size());
}

void Document::Reserve(size_t capacity) {
  if (data_ && capacity <= capacity_) return;
  // new char[] leaves the bytes as they are: the pages of a large answer
  // are touched only when the body is written into them.
  std::unique_ptr<char[]> grown(new char[capacity + kPadding]);
  platform::AdviseLargePages(grown.get(), capacity + kPadding);
  warmer_ = platform::WarmPages(grown.get(), capacity + kPadding);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
  SetSize(size_);
}

void Document::SetSize(size_t n) {
  if (!data_) Reserve(n);
  size_ = std::min(n, capacity_);
  // The parser may look at the padding; its bytes are given a value.
  std::memset(data_.get() + size_, 0, kPadding);
}

std::string_view TextStore::Keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > room_ - used_) {
    const size_t size = std::max(kBlock, text.size());
    blocks_.emplace_back(new char[size]);
    used_ = 0;
    room_ = size;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

}  // namespace morva::json
