#include "commands/log_held.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

#include "commands/json_output.h"
#include "json/quote.h"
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
  api::Record held = record;
  if (holds_ == Holds::kJsonTexts) {
    size_t room = 0;
    forHeld(record, [&](std::string_view text) { room += json::MaxEscapedSize(text.size()); });
    if (escaped_.size() < room) escaped_.resize(room);
    char* at = escaped_.data();
    forHeld(held, [&](std::string_view& text) {
      char* end = json::WriteEscaped(at, text);
      text = std::string_view(at, static_cast<size_t>(end - at));
      at = end;
    });
  }
  size_t size = 0;
  forHeld(held, [&](std::string_view text) { size += lengthSize(text.size()) + text.size(); });
  std::string& block = blockFor(size);
  forHeld(held, [&](std::string_view text) {
    putLength(block, text.size());
    block.append(text);
  });
  ++count_;
}

// A record is held in one block.
std::string& heldRecords::blockFor(size_t size) {
  if (!blocks_.empty() && blocks_.back().capacity() - blocks_.back().size() >= size) {
    return blocks_.back();
  }
  std::string& block = blocks_.emplace_back();
  block.reserve(std::max(kBlock, size));
  platform::AdviseLargePages(block.data(), block.capacity());
  return block;
}

void heldRecords::Print(OutputStream& out) const {
  // No record shows as the layout shows none.
  if (holds_ == Holds::kJsonTexts && count_ > 0) return printJsonLines(out);
  printLayout(out, render::Layout<heldRecords>{render::Each(render::self, *layout_)}, *this);
}

// Each line is the record's members, named as the record's JSON names
// them, around its texts escaped already.
void heldRecords::printJsonLines(OutputStream& out) const {
  static const std::array<std::string, 5> around = [] {
    std::array<std::string, 5> parts;
    size_t i = 0;
    std::apply(
        [&](const auto&... field) {
          ((parts[i] += (i == 0 ? "{\"" : "\",\"") + std::string(field.name) + "\":\"", ++i), ...);
        },
        api::Record::JsonFields());
    parts[i] = "\"}\n";
    return parts;
  }();
  constexpr size_t kPiece = 1 << 20;
  std::string piece;
  piece.reserve(kPiece + 4096);
  for (const api::Record& r : *this) {
    size_t i = 0;
    forHeld(r, [&](std::string_view text) {
      piece += around[i++];
      piece += text;
    });
    piece += around[i];
    if (piece.size() >= kPiece) {
      // A failed write stays with the stream, which fails the command at its end.
      IgnoreError(out.Write(piece));
      piece.clear();
    }
  }
  IgnoreError(out.Write(piece));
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
