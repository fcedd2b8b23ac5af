#include <windows.h>

#include "platform/env.h"
#include "platform/timezone.h"
#include "platform/wide_string_windows.h"

namespace morva::platform {
namespace {

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

int64_t ticksOf(const SYSTEMTIME& t) {
  FILETIME ft{};
  SystemTimeToFileTime(&t, &ft);
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// Windows names zones in words ("China Standard Time"); the short form is
// made of their capitals ("CST"), as the zone's usual abbreviation mostly is.
std::string abbreviate(const wchar_t* name) {
  std::string abbr;
  for (const wchar_t* p = name; *p; ++p) {
    if (*p >= L'A' && *p <= L'Z') abbr.push_back(static_cast<char>(*p));
  }
  return abbr;
}

}  // namespace

LocalZone LocalZoneAt(int64_t unixSeconds) {
  int64_t ticks = unixSeconds * 10000000LL + kEpochTicks;
  if (ticks < 0) return {0, "UTC"};
  FILETIME ft{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&ft, &utc)) return {0, "UTC"};
  // The zone's rules of that instant's year, where the system keeps a
  // history of them; its present rules otherwise.
  DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
  TIME_ZONE_INFORMATION zone{};
  DWORD which = GetDynamicTimeZoneInformation(&dynamic);
  if (!GetTimeZoneInformationForYear(utc.wYear, &dynamic, &zone))
    which = GetTimeZoneInformation(&zone);
  if (which == TIME_ZONE_ID_INVALID || !SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
    return {0, "UTC"};
  }
  int offset = static_cast<int>((ticksOf(local) - ticksOf(utc)) / 10000000LL);
  // Daylight saving applies at this instant when the offset is the
  // daylight one (and differs from the standard one).
  int standard = -static_cast<int>(zone.Bias + zone.StandardBias) * 60;
  bool daylight = which != TIME_ZONE_ID_UNKNOWN && offset != standard;
  std::string abbr = abbreviate(daylight ? zone.DaylightName : zone.StandardName);
  if (abbr.empty() || abbr == "CUT") abbr = offset == 0 ? "UTC" : abbr;
  return {offset, abbr};
}

// Windows has no zone database of its own in the TZif form; one is only
// found where ZONEINFO or TZDIR point.
std::vector<std::string> ZoneDatabaseDirs() {
  std::vector<std::string> dirs;
  for (const char* name : {"ZONEINFO", "TZDIR"}) {
    std::string dir = Getenv(name);
    if (!dir.empty()) dirs.push_back(dir);
  }
  return dirs;
}

}  // namespace morva::platform
