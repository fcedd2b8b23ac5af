#include "httpd/request.h"

#include <algorithm>

#include "httpd/fields.h"

namespace morva::httpd {

namespace {

constexpr size_t npos = std::string_view::npos;

// The words of a line between runs of blanks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = line.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    size_t end = std::min(line.find(' ', start), line.size());
    out.push_back(line.substr(start, end - start));
    pos = end;
  }
  return out;
}

// The minor version of "HTTP/1.x", -1 for another major version (505),
// -2 for text that names no version (400).
int MinorVersion(std::string_view v) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (v.size() < 6 || v.substr(0, 5) != "HTTP/" || !digit(v[5])) return -2;
  if (v.size() == 6) return v[5] >= '2' ? -1 : -2;  // "HTTP/2", "HTTP/3"
  if (v.size() != 8 || v[6] != '.' || !digit(v[7])) return -2;
  return v[5] == '1' ? v[7] - '0' : -1;
}

}  // namespace

std::string_view HttpRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (SameFold(n, name)) return v;
  }
  return {};
}

void RequestReader::Reset() {
  state_ = State::Head;
  chunk_ = Chunk::Size;
  failure_ = 0;
  request_ = HttpRequest();
  requestLineSeen_ = false;
  headBytes_ = 0;
  searched_ = 0;
  chunked_ = false;
  left_ = statedLength_ = 0;
  http11_ = false;
  keepAlive_ = true;
  expectContinue_ = false;
  absoluteForm_ = false;
  hosts_ = 0;
  codings_ = chunkedLast_ = codingsBad_ = codingsUnknown_ = false;
}

void RequestReader::ReserveBody() {
  if (!chunked_) request_.body.reserve(static_cast<size_t>(statedLength_));
}

void RequestReader::Fail(int status) {
  state_ = State::Failed;
  failure_ = status;
  keepAlive_ = false;
}

size_t RequestReader::Feed(std::string_view bytes) {
  size_t used = 0;
  while (used < bytes.size() && (state_ == State::Head || state_ == State::Body)) {
    size_t n = state_ == State::Head ? FeedHead(bytes.substr(used)) : FeedBody(bytes.substr(used));
    if (n == 0) break;
    used += n;
  }
  return used;
}

size_t RequestReader::NextLine(std::string_view bytes, int status, std::string_view& line) {
  std::string_view window = bytes.substr(0, limits_.maxLine);
  // What was searched before comes again: a line sent a byte at a time is
  // searched once, not once per byte.
  size_t end = window.find('\n', std::min(searched_, window.size()));
  if (end == std::string_view::npos) {
    searched_ = window.size();
    if (bytes.size() >= limits_.maxLine) Fail(status);
    return 0;
  }
  searched_ = 0;
  // A CR ends a line only before its LF (RFC 9112 2.2).
  if (end == 0 || bytes[end - 1] != '\r' || bytes.substr(0, end - 1).find('\r') != npos) {
    Fail(400);
    return 0;
  }
  line = bytes.substr(0, end - 1);
  return end + 1;
}

size_t RequestReader::FeedHead(std::string_view bytes) {
  std::string_view line;
  size_t n = NextLine(bytes, requestLineSeen_ ? 431 : 414, line);
  if (n == 0) return 0;
  headBytes_ += n;
  if (headBytes_ > limits_.maxHead) {
    Fail(431);
  } else if (!requestLineSeen_) {
    // Empty lines before a request line are read past (RFC 9112 2.2).
    if (!line.empty()) RequestLine(line);
  } else if (line.empty()) {
    HeadDone();
  } else {
    HeaderLine(line);
  }
  return n;
}

void RequestReader::RequestLine(std::string_view line) {
  requestLineSeen_ = true;
  auto words = Words(line);
  if (words.size() != 3 || !IsToken(words[0])) return Fail(400);
  int minor = MinorVersion(words[2]);
  if (minor < 0) return Fail(minor == -1 ? 505 : 400);
  if (!limits_.methods.count(words[0])) return Fail(501);
  if (!SetTarget(words[1])) return Fail(400);
  request_.method = words[0];
  http11_ = request_.http11 = minor > 0;
  keepAlive_ = http11_;
}

// Origin form ("/p?q"), absolute form ("http://h/p?q", RFC 9112 3.2.2) or
// "*" for OPTIONS; the fragment no request should carry is dropped.
bool RequestReader::SetTarget(std::string_view target) {
  if (std::any_of(target.begin(), target.end(), IsControl)) return false;
  target = target.substr(0, target.find('#'));
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!StartsWithFold(target, scheme)) continue;
    std::string_view rest = target.substr(scheme.size());
    size_t end = std::min(rest.find_first_of("/?"), rest.size());
    std::string_view authority = rest.substr(0, end);
    if (authority.empty() || authority.find('@') != npos) return false;
    absoluteForm_ = true;
    request_.host = authority;
    target = rest.substr(end);
    request_.target = target.empty() || target[0] == '?' ? "/" + std::string(target) : target;
    return true;
  }
  if (target.empty() || (target[0] != '/' && target != "*")) return false;
  request_.target = target;
  return true;
}

void RequestReader::HeaderLine(std::string_view line) {
  size_t colon = line.find(':');
  // The name is a token: a blank before the colon, or a folded line that
  // starts with one, is refused with every other byte names cannot hold.
  if (colon == npos || !IsToken(line.substr(0, colon))) return Fail(400);
  std::string_view value = Trim(line.substr(colon + 1));
  if (!IsCleanValue(value)) return Fail(400);
  std::string_view name = line.substr(0, colon);
  if (SameFold(name, "Host")) {
    ++hosts_;
    if (!absoluteForm_) request_.host = value;
  } else if (SameFold(name, "Transfer-Encoding")) {
    ReadCodings(value);
  }
  request_.headers.emplace_back(name, value);
}

// RFC 9112 6.1: chunked, once and last; before it, codings this server
// does not undo (501).
void RequestReader::ReadCodings(std::string_view value) {
  codings_ = true;
  while (!value.empty()) {
    size_t comma = std::min(value.find(','), value.size());
    std::string_view item = Trim(value.substr(0, comma));
    std::string_view name = Trim(item.substr(0, item.find(';')));
    value.remove_prefix(std::min(comma + 1, value.size()));
    if (item.empty()) continue;
    if (chunkedLast_ || !IsToken(name)) codingsBad_ = true;
    chunkedLast_ = SameFold(name, "chunked");
    if (!chunkedLast_) codingsUnknown_ = true;
  }
}

void RequestReader::HeadDone() {
  // RFC 9112 3.2: exactly one Host in HTTP/1.1, at most one before.
  if (hosts_ > 1 || (http11_ && hosts_ == 0)) return Fail(400);
  if (codings_ && (codingsBad_ || !chunkedLast_ || !http11_)) return Fail(400);
  if (codings_ && codingsUnknown_) return Fail(501);
  uint64_t length = 0;
  bool hasLength = false;
  for (const auto& [name, value] : request_.headers) {
    if (SameFold(name, "Content-Length")) {
      uint64_t n;
      if (!ParseLength(value, n) || (hasLength && n != length)) return Fail(400);
      length = n;
      hasLength = true;
    } else if (SameFold(name, "Connection") && HasToken(value, "close")) {
      keepAlive_ = false;
    }
  }
  chunked_ = codings_;
  // Both framings at once: the chunks count, and nothing after them is trusted.
  if (chunked_ && hasLength) keepAlive_ = false;
  if (!chunked_ && length > limits_.maxBody) return Fail(413);
  left_ = statedLength_ = chunked_ ? 0 : length;
  bool bodyFollows = chunked_ || length > 0;
  expectContinue_ = bodyFollows && http11_ && SameFold(request_.Header("Expect"), "100-continue");
  state_ = bodyFollows ? State::Body : State::Done;
}

size_t RequestReader::FeedBody(std::string_view bytes) {
  if (chunked_) return FeedChunks(bytes);
  size_t take = static_cast<size_t>(std::min<uint64_t>(left_, bytes.size()));
  request_.body.append(bytes.substr(0, take));
  left_ -= take;
  if (left_ == 0) state_ = State::Done;
  return take;
}

size_t RequestReader::FeedChunks(std::string_view bytes) {
  std::string_view line;
  switch (chunk_) {
    case Chunk::Size: {
      size_t n = NextLine(bytes, 400, line);
      if (n > 0) ChunkSize(line);
      return n;
    }
    case Chunk::Data: {
      size_t take = static_cast<size_t>(std::min<uint64_t>(left_, bytes.size()));
      request_.body.append(bytes.substr(0, take));
      left_ -= take;
      if (left_ == 0) chunk_ = Chunk::DataEnd;
      return take;
    }
    case Chunk::DataEnd:
      if (bytes.size() < 2) return 0;
      if (bytes.substr(0, 2) != "\r\n") {
        Fail(400);
        return 0;
      }
      chunk_ = Chunk::Size;
      return 2;
    case Chunk::Trailer: {
      // Trailer fields are read past and dropped; the head's bound holds them.
      size_t n = NextLine(bytes, 431, line);
      if (n == 0) return 0;
      headBytes_ += n;
      size_t colon = line.find(':');
      if (headBytes_ > limits_.maxHead) {
        Fail(431);
      } else if (line.empty()) {
        state_ = State::Done;
      } else if (colon == npos || !IsToken(line.substr(0, colon)) ||
                 !IsCleanValue(line.substr(colon + 1))) {
        Fail(400);
      }
      return n;
    }
  }
  return 0;
}

void RequestReader::ChunkSize(std::string_view line) {
  uint64_t size = 0;
  size_t i = 0;
  for (; i < line.size() && HexDigit(line[i]) >= 0; ++i) {
    size =
        size > (kTooLarge >> 4) ? kTooLarge : size << 4 | static_cast<uint64_t>(HexDigit(line[i]));
  }
  std::string_view rest = Trim(line.substr(i));
  if (i == 0 || (!rest.empty() && rest.front() != ';') || !IsCleanValue(rest)) return Fail(400);
  // Refused before any of it comes: the body would pass the bound.
  if (size > limits_.maxBody - request_.body.size()) return Fail(413);
  if (size == 0) {
    chunk_ = Chunk::Trailer;
  } else {
    left_ = size;
    chunk_ = Chunk::Data;
  }
}

}  // namespace morva::httpd
