/*
 * Reads an RFC 3339 text into a Time in one pass from left to right, returning an error that
 * quotes the text at the first thing that does not fit. The date and clock fields are read by
 * fixed width, then checked for range, and only then is the zone read and the instant computed. A
 * numeric offset is finally compared with the computer's local zone to find an abbreviation for
 * it.
 */
#include "chrono/civil.h"
#include "chrono/time.h"

namespace morva {
namespace {

// Digits and Char leave the position unchanged when they fail, which lets the parser try '+' and
// then '-' at the same place.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool Digits(int count, int& value) {
    // The width is exact: a one-digit "7" fails where "07" is expected.
    if (pos_ + count > text_.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return true;
  }
  bool Char(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool AtEnd() const { return pos_ == text_.size(); }

  // The digits after a decimal point, as nanoseconds. There may be any
  // number of them; those below a nanosecond are read and dropped, not
  // rounded, so a time never moves into the next second.
  bool Fraction(int32_t& nanos) {
    size_t digits = 0;
    nanos = 0;
    for (; pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; ++pos_, ++digits) {
      // Nine digits at most reach 999999999, which fits int32_t; digits keeps counting so that the
      // padding below knows how many were read.
      if (digits < 9) nanos = nanos * 10 + (text_[pos_] - '0');
    }
    // Scales short fractions up: ".5" is 5 after the loop and 500000000 after eight more
    // multiplications.
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
    return digits > 0;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

Error ParseError(std::string_view text, std::string_view reason) {
  std::string msg = "parsing time \"";
  msg.append(text);
  msg += R"(" as "2006-01-02T15:04:05Z07:00": )";
  msg.append(reason);
  return NewError(std::move(msg));
}

}  // namespace

Result<Time> Time::ParseRFC3339(std::string_view text) {
  Scanner s(text);
  int year, month, day, hour, minute, second;
  // The chain stops at the first failure and leaves the later fields unset, so they may be used
  // only after it has succeeded.
  if (!(s.Digits(4, year) && s.Char('-') && s.Digits(2, month) && s.Char('-') && s.Digits(2, day) &&
        s.Char('T') && s.Digits(2, hour) && s.Char(':') && s.Digits(2, minute) && s.Char(':') &&
        s.Digits(2, second))) {
    return ParseError(text, "bad syntax");
  }
  int32_t nanos = 0;
  if (s.Char('.') && !s.Fraction(nanos)) return ParseError(text, "bad fraction of a second");
  // Must come before the day check, because DaysInMonth indexes its table with the month.
  if (month < 1 || month > 12) return ParseError(text, "month out of range");
  if (day < 1 || day > chrono::DaysInMonth(year, month)) {
    return ParseError(text, "day out of range");
  }
  // A leap second written as :60 is refused here.
  if (hour > 23 || minute > 59 || second > 59) return ParseError(text, "time out of range");

  if (s.Char('Z')) {
    if (!s.AtEnd()) return ParseError(text, "extra text after the time");
    return FromCivil(year, month, day, hour, minute, second, nanos, UTCZone());
  }
  // The sign has to be noted before Char consumes it.
  bool negative = s.Peek('-');
  int offHour, offMinute;
  if (!((s.Char('+') || s.Char('-')) && s.Digits(2, offHour) && s.Char(':') &&
        s.Digits(2, offMinute) && s.AtEnd())) {
    return ParseError(text, "bad zone offset");
  }
  if (offHour > 23 || offMinute > 59) return ParseError(text, "zone offset out of range");
  // The sign covers the minutes too: "-03:30" gives -(10800 + 1800) = -12600.
  int offset = (offHour * 3600 + offMinute * 60) * (negative ? -1 : 1);
  Time t = FromCivil(year, month, day, hour, minute, second, nanos, Zone{offset, ""});
  // An offset the local zone had at that instant shows as the local zone.
  Zone local = LocalZoneAt(t.Unix());
  // Replaces only the label: the offsets are equal, so neither the instant nor the clock time
  // shown changes.
  if (local.offsetSeconds == offset) t.zone_ = std::move(local);
  return t;
}

}  // namespace morva
