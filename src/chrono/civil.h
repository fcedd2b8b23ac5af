// Proleptic Gregorian calendar arithmetic on day counts since 1970-01-01.
#pragma once

#include <cstdint>

namespace morva::chrono {

struct CivilDate {
  int year;
  int month;  // 1..12
  int day;    // 1..31
};

int64_t DaysFromCivil(int year, int month, int day);
CivilDate CivilFromDays(int64_t days);
int DaysInMonth(int year, int month);

// Seconds since the epoch to calendar fields, with the offset already added.
struct CivilTime {
  CivilDate date;
  int hour, minute, second;
};
CivilTime CivilFromUnix(int64_t localSeconds);

inline constexpr int64_t kSecondsPerDay = 86400;

}  // namespace morva::chrono
