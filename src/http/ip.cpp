#include "http/ip.h"

#include <algorithm>
#include <charconv>

namespace morva::http {
namespace {

constexpr size_t kV4At = 12;  // where the IPv4 bytes sit in the mapped form

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four decimal parts of 0 to 255 without leading zeros, into out.
bool parseV4(std::string_view s, uint8_t* out) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (s.empty() || s.front() != '.') return false;
      s.remove_prefix(1);
    }
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    if (digits == 0 || digits > 3 || (digits > 1 && s[0] == '0')) return false;
    int value = 0;
    std::from_chars(s.data(), s.data() + digits, value);
    if (value > 255) return false;
    out[part] = static_cast<uint8_t>(value);
    s.remove_prefix(digits);
  }
  return s.empty();
}

// Groups of up to four hex digits, one "::" standing for at least one
// group of zeros, and an IPv4 address in place of the last two groups.
std::optional<IP> parseV6(std::string_view s) {
  IP ip;
  auto& b = ip.bytes;
  int n = 0;
  int ellipsis = -1;
  size_t i = 0;
  if (s.substr(0, 2) == "::") {
    ellipsis = 0;
    i = 2;
  }
  while (i < s.size()) {
    if (n == 16) return std::nullopt;
    size_t start = i;
    int value = 0;
    while (i < s.size() && i - start < 5 && hexValue(s[i]) >= 0)
      value = value * 16 + hexValue(s[i++]);
    if (i == start || i - start > 4) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
      if ((ellipsis < 0 && n != static_cast<int>(kV4At)) || n + 4 > 16) return std::nullopt;
      if (!parseV4(s.substr(start), &b[n])) return std::nullopt;
      n += 4;
      break;
    }
    b[n++] = static_cast<uint8_t>(value >> 8);
    b[n++] = static_cast<uint8_t>(value);
    if (i == s.size()) break;
    if (s[i++] != ':' || i == s.size()) return std::nullopt;
    if (s[i] == ':') {
      if (ellipsis >= 0) return std::nullopt;
      ellipsis = n;
      ++i;
    }
  }
  if (n == 16) return ellipsis < 0 ? std::optional<IP>(ip) : std::nullopt;
  if (ellipsis < 0) return std::nullopt;
  std::copy_backward(b.begin() + ellipsis, b.begin() + n, b.end());
  std::fill(b.begin() + ellipsis, b.end() - (n - ellipsis), 0);
  return ip;
}

}  // namespace

bool IP::IsV4() const {
  return std::all_of(bytes.begin(), bytes.begin() + 10, [](uint8_t v) { return v == 0; }) &&
         bytes[10] == 0xff && bytes[11] == 0xff;
}

bool IP::IsLoopback() const {
  if (IsV4()) return bytes[kV4At] == 127;
  return std::all_of(bytes.begin(), bytes.end() - 1, [](uint8_t v) { return v == 0; }) &&
         bytes[15] == 1;
}

std::optional<IP> ParseIP(std::string_view text) {
  if (text.find(':') != std::string_view::npos) return parseV6(text);
  IP ip;
  ip.bytes[10] = ip.bytes[11] = 0xff;
  if (!parseV4(text, &ip.bytes[kV4At])) return std::nullopt;
  return ip;
}

bool IPNet::Contains(const IP& other) const {
  for (int bit = 0; bit < bits; ++bit) {
    int shift = 7 - bit % 8;
    if (((ip.bytes[bit / 8] ^ other.bytes[bit / 8]) >> shift) & 1) return false;
  }
  return true;
}

std::optional<IPNet> ParseCIDR(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto ip = ParseIP(text.substr(0, slash));
  std::string_view length = text.substr(slash + 1);
  int bits = -1;
  auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bits);
  if (!ip || length.empty() || ec != std::errc() || end != length.data() + length.size()) {
    return std::nullopt;
  }
  bool v4 = text.substr(0, slash).find(':') == std::string_view::npos;
  if (bits < 0 || bits > (v4 ? 32 : 128)) return std::nullopt;
  return IPNet{*ip, v4 ? bits + 96 : bits};
}

}  // namespace morva::http
