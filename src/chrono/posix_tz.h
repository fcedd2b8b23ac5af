// The rule text at the end of a zone file ("EST5EDT,M3.2.0,M11.1.0"), which
// gives the zone for instants after the file's last listed transition.
#pragma once

#include <cstdint>
#include <string_view>

#include "chrono/time.h"

namespace morva::chrono {

struct RuleDate {
  enum Kind { kJulian, kZeroBased, kMonthWeekDay } kind = kMonthWeekDay;
  int day = 0;  // Jn: 1..365; n: 0..365; M: day of the week 0..6
  int week = 0;
  int month = 0;
  int seconds = 7200;  // local time of the change, 02:00 unless given
};

struct PosixRule {
  Zone standard;
  Zone daylight;
  bool hasDaylight = false;
  RuleDate start, end;
};

// False when the text is not a rule this reader understands.
bool ParsePosixRule(std::string_view text, PosixRule& rule);
Zone RuleZoneAt(const PosixRule& rule, int64_t unixSeconds);

}  // namespace morva::chrono
