#include "httpd/fields.h"

#include <algorithm>

namespace morva::httpd {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithFold(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameFold(s.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsToken(std::string_view s) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kMarks.find(c) != std::string_view::npos;
  });
}

bool IsControl(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

bool IsCleanValue(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return IsControl(c) && c != '\t'; });
}

void ForEachItem(std::string_view value, const std::function<void(std::string_view)>& fn) {
  while (!value.empty()) {
    size_t comma = std::min(value.find(','), value.size());
    std::string_view item = Trim(value.substr(0, comma));
    if (!item.empty()) fn(item);
    value.remove_prefix(std::min(comma + 1, value.size()));
  }
}

bool HasToken(std::string_view value, std::string_view token) {
  bool found = false;
  ForEachItem(value, [&](std::string_view item) { found = found || SameFold(item, token); });
  return found;
}

bool ParseLength(std::string_view text, uint64_t& out) {
  if (text.empty()) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out > (kTooLarge - 9) / 10 ? kTooLarge : out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace morva::httpd
