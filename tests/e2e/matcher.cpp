#include "matcher.h"

#include <algorithm>

namespace morva::e2e {
namespace {

constexpr std::string_view kTime = "${TIME}";
constexpr std::string_view kAny = "${ANY}";
constexpr std::string_view kStampShape = "dddd/dd/dd dd:dd:dd";

bool isStamp(std::string_view text) {
  if (text.size() < kStampShape.size()) return false;
  for (size_t i = 0; i < kStampShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kStampShape[i] == 'd' ? !digit : text[i] != kStampShape[i]) return false;
  }
  return true;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) return std::string(text);
  for (size_t at; (at = text.find(from)) != std::string_view::npos;) {
    out += text.substr(0, at);
    out += to;
    text.remove_prefix(at + from.size());
  }
  out += text;
  return out;
}

}  // namespace

std::string Expand(std::string_view text, const Vars& vars) {
  std::string out(text);
  for (const auto& [name, value] : vars) out = replaceAll(out, "${" + name + "}", value);
  return out;
}

bool Matches(std::string_view want, std::string_view actual) {
  if (want.starts_with(kTime)) {
    return isStamp(actual) && Matches(want.substr(kTime.size()), actual.substr(kStampShape.size()));
  }
  if (want.starts_with(kAny)) {
    std::string_view rest = want.substr(kAny.size());
    size_t lineEnd = std::min(actual.find('\n'), actual.size());
    for (size_t take = 0; take <= lineEnd; ++take) {
      if (Matches(rest, actual.substr(take))) return true;
    }
    return false;
  }
  size_t literal = std::min(want.find("${"), want.size());
  if (literal == 0) literal = 2;  // a "${" that is no placeholder
  literal = std::min(literal, want.size());
  if (actual.substr(0, literal) != want.substr(0, literal)) return false;
  if (literal == want.size()) return actual.size() == literal;
  return Matches(want.substr(literal), actual.substr(literal));
}

std::string Templatize(std::string_view actual, const Vars& vars) {
  Vars longestFirst = vars;
  std::sort(longestFirst.begin(), longestFirst.end(),
            [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  std::string out(actual);
  for (const auto& [name, value] : longestFirst) out = replaceAll(out, value, "${" + name + "}");
  std::string stamped;
  for (size_t start = 0; start < out.size();) {
    size_t end = std::min(out.find('\n', start), out.size() - 1) + 1;
    std::string_view line = std::string_view(out).substr(start, end - start);
    if (isStamp(line)) {
      stamped += std::string(kTime) + std::string(line.substr(kStampShape.size()));
    } else {
      stamped += line;
    }
    start = end;
  }
  return stamped;
}

}  // namespace morva::e2e
