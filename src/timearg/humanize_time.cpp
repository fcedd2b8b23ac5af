#include "timearg/humanize_time.h"

#include <string>

#include "base/go_text.h"
#include "chrono/civil.h"
#include "chrono/location.h"

namespace morva::timearg {
namespace {

constexpr std::string_view kLayout = "20060102150405";

// The zone's rules come from the system's zone database; without it a
// fixed UTC+8 gives the same instants for every date since 1991.
const Location& shanghai() {
  static const Location loc = [] {
    Result<Location> l = Location::Load("Asia/Shanghai");
    if (l.ok()) return std::move(l.value);
    return Location::Fixed("Asia/Shanghai", Zone{8 * 3600, "CST"});
  }();
  return loc;
}

// Parse errors read as the controller's own tools word them.
Error cannotParse(std::string_view value, std::string_view rest, std::string_view elem) {
  return NewError("parsing time " + Quote(value) + " as " + Quote(kLayout) + ": cannot parse " +
                  Quote(rest) + " as " + Quote(elem));
}

Error outOfRange(std::string_view value, std::string_view what) {
  return NewError("parsing time " + Quote(value) + ": " + std::string(what) + " out of range");
}

bool isDigit(std::string_view s, size_t i) {
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// Reads a fixed number of digits from the front of rest.
bool takeDigits(std::string_view& rest, size_t n, int& out) {
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!isDigit(rest, i)) return false;
    out = out * 10 + (rest[i] - '0');
  }
  rest.remove_prefix(n);
  return true;
}

}  // namespace

Result<int64_t> humanizeTime(std::string_view text) {
  const std::string padded = (std::string(text) + "00000000000000").substr(0, 14);
  const std::string_view value = padded;
  std::string_view rest = value;
  int year, month, day, hour, minute, second;

  if (!takeDigits(rest, 4, year)) return cannotParse(value, rest, "2006");
  if (!takeDigits(rest, 2, month)) return cannotParse(value, rest, "01");
  if (month < 1 || month > 12) return outOfRange(value, "month");
  if (!takeDigits(rest, 2, day)) return cannotParse(value, rest, "02");
  // Beyond any month at once; the length of this month is checked last.
  if (day > 31) return outOfRange(value, "day");
  // The hour may have one digit; what is left over is then extra text.
  size_t hourDigits = isDigit(rest, 1) ? 2 : 1;
  if (!takeDigits(rest, hourDigits, hour)) return cannotParse(value, rest, "15");
  if (hour > 23) return outOfRange(value, "hour");
  if (!takeDigits(rest, 2, minute)) return cannotParse(value, rest, "04");
  if (minute > 59) return outOfRange(value, "minute");
  if (!takeDigits(rest, 2, second)) return cannotParse(value, rest, "05");
  if (second > 59) return outOfRange(value, "second");
  if (!rest.empty()) {
    return NewError("parsing time " + Quote(value) + ": extra text: " + Quote(rest));
  }
  if (day < 1 || day > chrono::DaysInMonth(year, month)) return outOfRange(value, "day");

  Time t = shanghai().FromCivil(year, month, day, hour, minute, second, 0);
  return t.UnixMilli();
}

}  // namespace morva::timearg
