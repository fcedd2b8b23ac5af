#include "router.h"

#include <charconv>

namespace morva::zarnlocal {

namespace {

std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void Router::Add(std::string method, std::string_view pattern, std::string name, Handler handler) {
  std::vector<std::string> segments;
  for (auto s : Split(pattern.substr(1), '/')) segments.emplace_back(s);
  bool changes = method != "GET" && method != "HEAD";
  routes_.push_back(
      {std::move(method), std::move(segments), std::move(name), std::move(handler), changes});
}

void Router::AddChanging(std::string_view pattern, std::string name, Handler handler) {
  Add("GET", pattern, std::move(name), std::move(handler));
  routes_.back().changes = true;
}

Result<RouteMatch> Router::Find(std::string_view method, std::string_view rawPath) const {
  if (rawPath.empty() || rawPath[0] != '/') return NotFound("no such path");
  auto raw = Split(rawPath.substr(1), '/');
  std::string_view want = method == "HEAD" ? "GET" : method;
  bool pathKnown = false;
  for (const auto& route : routes_) {
    if (route.pattern.size() != raw.size()) continue;
    bool same = true;
    for (size_t i = 0; i < raw.size() && same; ++i) {
      same = route.pattern[i] == "*" ? !raw[i].empty() : route.pattern[i] == raw[i];
    }
    if (!same) continue;
    pathKnown = true;
    if (route.method != want) continue;
    RouteMatch m{&route, {}};
    for (size_t i = 0; i < raw.size(); ++i) {
      if (route.pattern[i] != "*") continue;
      auto decoded = PercentDecode(raw[i], false);
      if (decoded.err) return decoded.err;
      m.params.push_back(std::move(decoded.value));
    }
    return m;
  }
  if (pathKnown) return MethodNotAllowed("method " + std::string(method) + " is not served here");
  return NotFound("no such path: " + std::string(rawPath));
}

Result<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return InvalidArgs("malformed percent-escape in " + std::string(text));
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

Result<Query> ParseQuery(std::string_view rawQuery) {
  Query q;
  if (rawQuery.empty()) return q;
  for (auto pair : Split(rawQuery, '&')) {
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto key = PercentDecode(pair.substr(0, eq), true);
    if (key.err) return key.err;
    auto value = PercentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
    if (value.err) return value.err;
    q.emplace(std::move(key.value), std::move(value.value));
  }
  return q;
}

morva::Error ReadQueryNumber(const Query& q, const std::string& key, int64_t& out, int64_t min,
                             int64_t max) {
  auto it = q.find(key);
  if (it == q.end() || it->second.empty()) return {};
  const std::string& text = it->second;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  bool digits = ec == std::errc() || ec == std::errc::result_out_of_range;
  if (!digits || end != text.data() + text.size()) {
    return InvalidArgs(key + " must be a whole number, got \"" + text + "\"");
  }
  if (ec != std::errc() || value < min || value > max) {
    return InvalidArgs(key + " " + text + " is out of range " + std::to_string(min) + " to " +
                       std::to_string(max));
  }
  out = value;
  return {};
}

}  // namespace morva::zarnlocal
