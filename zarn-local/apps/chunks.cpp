#include "apps/chunks.h"

#include <algorithm>

#include "httpd/fields.h"

namespace morva::apps {

namespace {

using httpd::HexDigit;

// Past this a size would not fit in 64 bits: no body is that large.
constexpr size_t kMaxSizeDigits = 15;

}  // namespace

size_t ChunkReader::Feed(std::string_view bytes, std::string_view& data) {
  data = {};
  if (state_ != State::Reading || bytes.empty()) return 0;
  std::string_view line;
  switch (part_) {
    case Part::Size: {
      size_t n = NextLine(bytes, maxLine_, line);
      if (n > 0) SizeLine(line);
      return n;
    }
    case Part::Data: {
      size_t take = static_cast<size_t>(std::min<uint64_t>(left_, bytes.size()));
      data = bytes.substr(0, take);
      left_ -= take;
      if (left_ == 0) part_ = Part::DataEnd;
      return take;
    }
    case Part::DataEnd: {
      constexpr std::string_view kLineEnd = "\r\n";
      size_t n = std::min(bytes.size(), kLineEnd.size());
      if (bytes.substr(0, n) != kLineEnd.substr(0, n)) {
        state_ = State::Failed;
        return 0;
      }
      if (n < kLineEnd.size()) return 0;
      part_ = Part::Size;
      return n;
    }
    case Part::Trailer: {
      size_t n = NextLine(bytes, maxTrailer_ - trailerBytes_, line);
      trailerBytes_ += n;
      if (n > 0) TrailerLine(line);
      return n;
    }
  }
  return 0;
}

// A line ends with CR LF and holds no other CR; one longer than bound
// fails.
size_t ChunkReader::NextLine(std::string_view bytes, size_t bound, std::string_view& line) {
  size_t end = bytes.substr(0, bound).find('\n');
  if (end == std::string_view::npos) {
    if (bytes.size() >= bound) state_ = State::Failed;
    return 0;
  }
  if (end == 0 || bytes[end - 1] != '\r' ||
      bytes.substr(0, end - 1).find('\r') != std::string_view::npos) {
    state_ = State::Failed;
    return 0;
  }
  line = bytes.substr(0, end - 1);
  return end + 1;
}

void ChunkReader::SizeLine(std::string_view line) {
  size_t digits = 0;
  uint64_t size = 0;
  while (digits < line.size() && HexDigit(line[digits]) >= 0) {
    size = size << 4 | static_cast<uint64_t>(HexDigit(line[digits]));
    ++digits;
  }
  std::string_view rest = line.substr(digits);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  bool extensionOnly = rest.empty() || rest.front() == ';';
  if (digits == 0 || digits > kMaxSizeDigits || !extensionOnly || !httpd::IsCleanValue(rest)) {
    state_ = State::Failed;
    return;
  }
  left_ = size;
  part_ = size == 0 ? Part::Trailer : Part::Data;
}

// Trailer fields are read past: a proxy may drop them (RFC 9110 6.5.1).
void ChunkReader::TrailerLine(std::string_view line) {
  if (line.empty()) {
    state_ = State::Done;
  } else if (line.find(':') == std::string_view::npos || !httpd::IsCleanValue(line)) {
    state_ = State::Failed;
  }
}

}  // namespace morva::apps
