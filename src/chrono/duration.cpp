#include "chrono/duration.h"

#include <cstdint>

#include "base/go_text.h"

namespace morva {
namespace {

constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;  // of a negative duration

// value with its last digits as a fraction, trailing zeros dropped.
std::string fraction(uint64_t value, int digits) {
  uint64_t unit = 1;
  for (int i = 0; i < digits; ++i) unit *= 10;
  std::string text = std::to_string(value / unit);
  if (uint64_t frac = value % unit) {
    std::string f = std::to_string(frac);
    f.insert(0, digits - f.size(), '0');
    f.erase(f.find_last_not_of('0') + 1);
    text += "." + f;
  }
  return text;
}

uint64_t unitOf(std::string_view unit) {
  if (unit == "ns") return 1;
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return 1000;
  if (unit == "ms") return 1000000;
  if (unit == "s") return 1000000000;
  if (unit == "m") return 60 * uint64_t{1000000000};
  if (unit == "h") return 3600 * uint64_t{1000000000};
  return 0;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Leading digits of s as a number; false when it would pass kMaxMagnitude.
bool leadingInt(std::string_view& s, uint64_t& value) {
  value = 0;
  while (!s.empty() && isDigit(s.front())) {
    auto digit = static_cast<uint64_t>(s.front() - '0');
    if (value > (kMaxMagnitude - digit) / 10) return false;
    value = value * 10 + digit;
    s.remove_prefix(1);
  }
  return true;
}

// Leading digits of s after a point, as value / scale; digits past what
// value can hold are dropped.
void leadingFraction(std::string_view& s, uint64_t& value, double& scale) {
  value = 0;
  scale = 1;
  bool full = false;
  while (!s.empty() && isDigit(s.front())) {
    auto digit = static_cast<uint64_t>(s.front() - '0');
    s.remove_prefix(1);
    if (full || value > (kMaxMagnitude - digit) / 10) {
      full = true;
      continue;
    }
    value = value * 10 + digit;
    scale *= 10;
  }
}

}  // namespace

std::string DurationString(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string sign = ns < 0 ? "-" : "";
  uint64_t u = ns < 0 ? uint64_t{0} - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  if (u < 1000) return sign + std::to_string(u) + "ns";
  if (u < 1000000) return sign + fraction(u, 3) + "\u00b5s";
  if (u < 1000000000) return sign + fraction(u, 6) + "ms";
  constexpr uint64_t kMinute = 60ull * 1000000000, kHour = 60 * kMinute;
  std::string text = sign;
  if (u >= kHour) text += std::to_string(u / kHour) + "h";
  if (u >= kMinute) text += std::to_string(u % kHour / kMinute) + "m";
  return text + fraction(u % kMinute, 9) + "s";
}

Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  const Error invalid = NewError("time: invalid duration " + Quote(text));
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return invalid;
  uint64_t total = 0;
  while (!s.empty()) {
    if (s.front() != '.' && !isDigit(s.front())) return invalid;
    size_t before = s.size();
    uint64_t whole = 0, part = 0;
    double scale = 1;
    if (!leadingInt(s, whole)) return invalid;
    bool digits = s.size() != before;
    if (!s.empty() && s.front() == '.') {
      s.remove_prefix(1);
      size_t at = s.size();
      leadingFraction(s, part, scale);
      digits = digits || s.size() != at;
    }
    if (!digits) return invalid;
    size_t unitEnd = 0;
    while (unitEnd < s.size() && s[unitEnd] != '.' && !isDigit(s[unitEnd])) ++unitEnd;
    if (unitEnd == 0) return NewError("time: missing unit in duration " + Quote(text));
    std::string_view unitText = s.substr(0, unitEnd);
    s.remove_prefix(unitEnd);
    uint64_t unit = unitOf(unitText);
    if (unit == 0) {
      return NewError("time: unknown unit " + Quote(unitText) + " in duration " + Quote(text));
    }
    if (whole > kMaxMagnitude / unit) return invalid;
    uint64_t value = whole * unit;
    // A double keeps a fraction of an hour exact to the nanosecond.
    if (part > 0) {
      value +=
          static_cast<uint64_t>(static_cast<double>(part) * (static_cast<double>(unit) / scale));
    }
    if (value > kMaxMagnitude || total > kMaxMagnitude - value) return invalid;
    total += value;
  }
  if (!negative && total > kMaxMagnitude - 1) return invalid;
  return std::chrono::nanoseconds(negative ? static_cast<int64_t>(uint64_t{0} - total)
                                           : static_cast<int64_t>(total));
}

}  // namespace morva
