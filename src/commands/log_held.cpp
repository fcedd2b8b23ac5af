#include "commands/log_held.h"

#include <algorithm>
#include <cstring>

#include "commands/json_output.h"
#include "platform/memory.h"

namespace morva::commands {
namespace {

// A block's pages are taken only as records are written into it, a large
// page at a time where the system offers them.
constexpr size_t kBlock = 32 << 20;
// A text's length is the byte before it, or this byte and then the length
// in full.
constexpr unsigned char kLongText = 0xff;

size_t lengthSize(size_t size) {
  return size < kLongText ? 1 : 1 + sizeof size;
}

void putLength(std::string& block, size_t size) {
  if (size < kLongText) {
    block.push_back(static_cast<char>(size));
    return;
  }
  block.push_back(static_cast<char>(kLongText));
  block.append(reinterpret_cast<const char*>(&size), sizeof size);
}

}  // namespace

void heldRecords::Restart() {
  blocks_.clear();
  count_ = 0;
}

void heldRecords::Take(const api::Record& record) {
  if (layout_ == nullptr) return;
  size_t size = 0;
  forHeld(record, [&](std::string_view text) { size += lengthSize(text.size()) + text.size(); });
  // A record is held in one block.
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
    startBlock(size);
  }
  std::string& block = blocks_.back();
  forHeld(record, [&](std::string_view text) {
    putLength(block, text.size());
    block.append(text);
  });
  ++count_;
}

void heldRecords::startBlock(size_t size) {
  std::string& block = blocks_.emplace_back();
  block.reserve(std::max(kBlock, size));
  platform::AdviseLargePages(block.data(), block.capacity());
}

void heldRecords::Print(OutputStream& out) const {
  printLayout(out, render::Layout<heldRecords>{render::Each(render::self, *layout_)}, *this);
}

heldRecords::iterator::iterator(const heldRecords& held, size_t left) : held_(&held), left_(left) {
  if (left_ > 0) read();
}

heldRecords::iterator& heldRecords::iterator::operator++() {
  if (--left_ > 0) read();
  return *this;
}

void heldRecords::iterator::read() {
  if (at_ == end_) {
    const std::string& block = held_->blocks_[block_++];
    at_ = block.data();
    end_ = at_ + block.size();
  }
  held_->forHeld(record_, [&](std::string_view& text) { text = takeText(); });
}

std::string_view heldRecords::iterator::takeText() {
  size_t size = static_cast<unsigned char>(*at_++);
  if (size == kLongText) {
    std::memcpy(&size, at_, sizeof size);
    at_ += sizeof size;
  }
  std::string_view text(at_, size);
  at_ += size;
  return text;
}

}  // namespace morva::commands
