#include "json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/quote.h"

namespace morva::json {

namespace {
constexpr size_t kSinkPiece = 64 * 1024;
}  // namespace

Writer::Writer(Sink sink) : out_(kSinkPiece, '\0'), sink_(sink) {}

// Grown by doubling and never shrunk: a writer kept for many values makes
// its room once. One with a sink hands its text on instead, and grows
// only for a piece larger than its room.
void Writer::Grow(size_t count) {
  if (sink_) {
    Flush();
    if (out_.size() >= count) return;
  }
  out_.resize(std::max(out_.size() * 2, size_ + count));
}

void Writer::Flush() {
  if (!sink_ || size_ == 0) return;
  (*sink_)(str());
  size_ = 0;
}

void Writer::Put(std::string_view text) {
  std::memcpy(Extend(text.size()), text.data(), text.size());
  size_ += text.size();
}

void Writer::Clear() {
  size_ = 0;
  depth_ = 0;
  nonEmpty_ = false;
  afterKey_ = false;
}

std::string Writer::Take() {
  out_.resize(size_);
  std::string text = std::move(out_);
  out_.clear();
  size_ = 0;
  return text;
}

Writer& Writer::BeginObject() {
  return Open('{');
}
Writer& Writer::EndObject() {
  return Close('}');
}
Writer& Writer::BeginArray() {
  return Open('[');
}
Writer& Writer::EndArray() {
  return Close(']');
}

Writer& Writer::Open(char bracket) {
  BeforeValue();
  Put(bracket);
  ++depth_;
  nonEmpty_ = false;
  return *this;
}

// The enclosing container, if any, holds the one just closed.
Writer& Writer::Close(char bracket) {
  Put(bracket);
  --depth_;
  nonEmpty_ = depth_ > 0;
  return *this;
}

// A long text is escaped piece by piece, so that the room made for its
// escapes stays small next to it.
void Writer::PutQuoted(std::string_view text) {
  constexpr size_t kPiece = 64 * 1024;
  auto extend = [&] { return Extend(MaxEscapedSize(std::min(text.size(), kPiece)) + 2); };
  char* dst = extend();
  *dst++ = '"';
  while (text.size() > kPiece) {
    const size_t size = PieceEnd(text, kPiece);
    size_ = WriteEscaped(dst, text.substr(0, size)) - out_.data();
    text.remove_prefix(size);
    dst = extend();
  }
  dst = WriteEscaped(dst, text);
  *dst++ = '"';
  size_ = dst - out_.data();
}

Writer& Writer::Key(std::string_view name) {
  BeforeValue();
  PutQuoted(name);
  Put(':');
  afterKey_ = true;
  return *this;
}

Writer& Writer::PlainKey(std::string_view name) {
  BeforeValue();
  char* dst = Extend(name.size() + 3);
  *dst++ = '"';
  std::memcpy(dst, name.data(), name.size());
  dst += name.size();
  *dst++ = '"';
  *dst++ = ':';
  size_ = dst - out_.data();
  afterKey_ = true;
  return *this;
}

Writer& Writer::String(std::string_view text) {
  BeforeValue();
  PutQuoted(text);
  return *this;
}

void AppendQuoted(std::string& out, std::string_view text) {
  Writer w;
  w.String(text);
  out.append(w.str());
}

template <class Number>
void Writer::PutNumber(Number value) {
  constexpr size_t kRoom = 32;  // the longest integer or shortest double
  char* begin = Extend(kRoom);
  size_ = std::to_chars(begin, begin + kRoom, value).ptr - out_.data();
}

Writer& Writer::Int(int64_t value) {
  BeforeValue();
  PutNumber(value);
  return *this;
}

Writer& Writer::Uint(uint64_t value) {
  BeforeValue();
  PutNumber(value);
  return *this;
}

Writer& Writer::Double(double value) {
  BeforeValue();
  if (std::isfinite(value)) {
    PutNumber(value);
  } else {
    Put("null");
  }
  return *this;
}

Writer& Writer::Bool(bool value) {
  BeforeValue();
  Put(value ? "true" : "false");
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  Put("null");
  return *this;
}

Writer& Writer::Raw(std::string_view encoded) {
  BeforeValue();
  Put(encoded);
  return *this;
}

}  // namespace morva::json
