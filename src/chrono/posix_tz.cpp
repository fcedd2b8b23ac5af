/*
 * Parses the rule text of a zone file and evaluates it for any instant. ParsePosixRule reads
 * standard name and offset, then optionally daylight name, offset and the two change dates, with
 * RuleScanner moving through the text. RuleZoneAt works out both changes for the year of the
 * instant and compares them with it as Unix seconds.
 */
#include "chrono/posix_tz.h"

#include "chrono/civil.h"

namespace morva::chrono {
namespace {

// A failed call may leave the position partway through an item, so callers give up at the first
// false instead of trying another reading.
class RuleScanner {
 public:
  explicit RuleScanner(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ == text_.size(); }
  bool Accept(char c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // "EST" or "<+08>".
  bool Name(std::string& out) {
    size_t begin = pos_;
    if (Accept('<')) {
      while (!AtEnd() && text_[pos_] != '>') ++pos_;
      // For "<+08>" begin is 0 and pos_ is 4, so 3 characters from position 1 give "+08". Without
      // a closing bracket the loop stops at the end and Accept fails.
      out = std::string(text_.substr(begin + 1, pos_ - begin - 1));
      return Accept('>') && out.size() >= 3;
    }
    while (!AtEnd() && IsAlpha(text_[pos_])) ++pos_;
    out = std::string(text_.substr(begin, pos_ - begin));
    return out.size() >= 3;
  }

  bool Number(int& value) {
    size_t begin = pos_;
    value = 0;
    while (!AtEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_++] - '0');
      // Stopping here keeps value from overflowing, and also the hours times 3600 in Clock.
      if (value > 100000) return false;
    }
    return pos_ > begin;
  }

  // [+-]hh[:mm[:ss]] as seconds.
  bool Clock(int& seconds) {
    bool negative = Accept('-');
    if (!negative) Accept('+');
    int h = 0, m = 0, s = 0;
    if (!Number(h)) return false;
    if (Accept(':') && !Number(m)) return false;
    if (Accept(':') && !Number(s)) return false;
    seconds = (h * 3600 + m * 60 + s) * (negative ? -1 : 1);
    return true;
  }

  bool Date(RuleDate& date) {
    if (Accept('J')) {
      date.kind = RuleDate::kJulian;
      if (!Number(date.day) || date.day < 1 || date.day > 365) return false;
    } else if (Accept('M')) {
      date.kind = RuleDate::kMonthWeekDay;
      if (!(Number(date.month) && Accept('.') && Number(date.week) && Accept('.') &&
            Number(date.day))) {
        return false;
      }
      // Week 5 means the last such weekday of the month, even if there are only four.
      if (date.month < 1 || date.month > 12 || date.week < 1 || date.week > 5 || date.day > 6) {
        return false;
      }
    } else {
      date.kind = RuleDate::kZeroBased;
      if (!Number(date.day) || date.day > 365) return false;
    }
    // Set on every path, since the time after the slash is optional.
    date.seconds = 7200;
    return !Accept('/') || Clock(date.seconds);
  }

 private:
  static bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  std::string_view text_;
  size_t pos_ = 0;
};

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Seconds from the start of the year to the local moment of the change.
int64_t SecondsIntoYear(int year, const RuleDate& date) {
  int64_t yday = 0;
  switch (date.kind) {
    case RuleDate::kJulian:
      // Jn never counts February 29, so J60 is March 1 in every year: day index 59 normally, 60 in
      // a leap year.
      yday = date.day - 1 + (IsLeap(year) && date.day >= 60 ? 1 : 0);
      break;
    case RuleDate::kZeroBased:
      yday = date.day;
      break;
    case RuleDate::kMonthWeekDay: {
      int64_t first = DaysFromCivil(year, date.month, 1);
      // The second modulo keeps the weekday in 0..6 for dates before 1970, where % gives negative
      // results.
      int weekday = static_cast<int>(((first + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
      // M3.2.0 in 2024: March 1 is a Friday (5), so 1 + (0 - 5 + 7) % 7 + 7 = 10, the second
      // Sunday.
      int mday = 1 + (date.day - weekday + 7) % 7 + (date.week - 1) * 7;
      // One step back is enough, as mday is at most 35. M10.5.0 in 2024 gives 34, which becomes
      // October 27.
      if (mday > DaysInMonth(year, date.month)) mday -= 7;
      yday = first + mday - 1 - DaysFromCivil(year, 1, 1);
      break;
    }
  }
  return yday * kSecondsPerDay + date.seconds;
}

}  // namespace

bool ParsePosixRule(std::string_view text, PosixRule& rule) {
  RuleScanner s(text);
  int west = 0;
  if (!s.Name(rule.standard.abbreviation) || !s.Clock(west)) return false;
  // The text counts hours west of UTC, Zone counts seconds east: "EST5" gives -18000 and "<+08>-8"
  // gives 28800.
  rule.standard.offsetSeconds = -west;
  if (s.AtEnd()) return true;
  rule.hasDaylight = true;
  if (!s.Name(rule.daylight.abbreviation)) return false;
  // One hour ahead of standard time unless the text gives an offset of its own.
  rule.daylight.offsetSeconds = rule.standard.offsetSeconds + 3600;
  // Accept consumes the comma when it comes right after the name; then neither branch runs and the
  // dates follow.
  if (!s.AtEnd() && !s.Accept(',')) {
    if (!s.Clock(west)) return false;
    rule.daylight.offsetSeconds = -west;
    if (!s.Accept(',')) return false;
  } else if (s.AtEnd()) {
    // No dates: the rule the US used when the format was made.
    rule.start = {RuleDate::kMonthWeekDay, 0, 2, 3, 7200};
    rule.end = {RuleDate::kMonthWeekDay, 0, 1, 11, 7200};
    return true;
  }
  return s.Date(rule.start) && s.Accept(',') && s.Date(rule.end) && s.AtEnd();
}

Zone RuleZoneAt(const PosixRule& rule, int64_t unixSeconds) {
  if (!rule.hasDaylight) return rule.standard;
  int year = CivilFromUnix(unixSeconds + rule.standard.offsetSeconds).date.year;
  int64_t yearStart = DaysFromCivil(year, 1, 1) * kSecondsPerDay;
  // The start is given on the standard clock and the end on the daylight clock, hence the
  // different offsets. For "EST5EDT,M3.2.0,M11.1.0" in 2024 they fall on March 10 at 07:00 UTC and
  // November 3 at 06:00 UTC.
  int64_t start = yearStart + SecondsIntoYear(year, rule.start) - rule.standard.offsetSeconds;
  int64_t end = yearStart + SecondsIntoYear(year, rule.end) - rule.daylight.offsetSeconds;
  // In the southern hemisphere daylight time spans the new year, so end comes before start and
  // daylight is whatever lies outside that gap.
  bool daylight = start < end ? (unixSeconds >= start && unixSeconds < end)
                              : !(unixSeconds >= end && unixSeconds < start);
  return daylight ? rule.daylight : rule.standard;
}

}  // namespace morva::chrono
