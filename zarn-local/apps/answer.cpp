#include "apps/answer.h"

#include <algorithm>

#include "httpd/fields.h"

namespace morva::apps {

using httpd::IsCleanValue;
using httpd::SameFold;

namespace {

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

size_t AnswerReader::Feed(std::string_view bytes) {
  size_t used = 0;
  while (state_ == State::Head) {
    std::string_view rest = bytes.substr(used);
    size_t end = rest.substr(0, maxLine_).find('\n');
    if (end == std::string_view::npos) {
      if (rest.size() >= maxLine_) state_ = State::Failed;
      break;
    }
    headBytes_ += end + 1;
    used += end + 1;
    // A CR ends a line only before its LF.
    if (end == 0 || rest[end - 1] != '\r' ||
        rest.substr(0, end - 1).find('\r') != std::string_view::npos || headBytes_ > maxHead_) {
      state_ = State::Failed;
      break;
    }
    std::string_view line = rest.substr(0, end - 1);
    bool ok = true;
    if (!statusSeen_) {
      ok = StatusLine(line);
    } else if (line.empty()) {
      state_ = State::Done;
    } else {
      ok = HeaderLine(line);
    }
    if (!ok) state_ = State::Failed;
  }
  return used;
}

// "HTTP/1.x NNN reason", the reason possibly empty.
bool AnswerReader::StatusLine(std::string_view line) {
  statusSeen_ = true;
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !Digit(line[7]) || line[8] != ' ' ||
      !Digit(line[9]) || !Digit(line[10]) || !Digit(line[11]) ||
      (line.size() > 12 && line[12] != ' ')) {
    return false;
  }
  head_.status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  return head_.status >= 100 && head_.status <= 599 && IsCleanValue(line.substr(12));
}

bool AnswerReader::HeaderLine(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos || !httpd::IsToken(line.substr(0, colon))) return false;
  std::string_view value = httpd::Trim(line.substr(colon + 1));
  if (!IsCleanValue(value)) return false;
  head_.headers.emplace_back(line.substr(0, colon), value);
  return true;
}

bool FramingOf(const AnswerHead& head, std::string_view method, BodyFraming& framing) {
  framing = {};
  int s = head.status;
  if (method == "HEAD" || s < 200 || s == 204 || s == 304) return true;
  // Only chunked, once, is undone here: any other coding would pass on
  // as it is, to a client that never asked for it.
  int chunked = 0, otherCodings = 0;
  bool lengthSeen = false;
  for (const auto& [name, value] : head.headers) {
    if (SameFold(name, "Transfer-Encoding")) {
      httpd::ForEachItem(value, [&](std::string_view item) {
        ++(SameFold(item, "chunked") ? chunked : otherCodings);
      });
    } else if (SameFold(name, "Content-Length")) {
      uint64_t n = 0;
      if (!httpd::ParseLength(value, n) || (lengthSeen && n != framing.length)) return false;
      framing.length = n;
      lengthSeen = true;
    }
  }
  bool coded = chunked + otherCodings > 0;
  if (coded && (chunked != 1 || otherCodings > 0)) return false;
  // With both, the chunks count (RFC 9112 6.3).
  if (coded) {
    framing = {BodyFraming::Kind::Chunked, 0};
  } else if (lengthSeen) {
    framing.kind = BodyFraming::Kind::Length;
  } else {
    framing.kind = BodyFraming::Kind::ToClose;
  }
  return true;
}

}  // namespace morva::apps
