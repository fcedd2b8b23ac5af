#include <windows.h>

#include "platform/env.h"
#include "platform/timezone.h"
#include "platform/zone_names_windows.h"

namespace morva::platform {
namespace {

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

int64_t ticksOf(const SYSTEMTIME& t) {
  FILETIME ft{};
  SystemTimeToFileTime(&t, &ft);
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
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
  // The zone's own names (StandardName, DaylightName) are in the system's
  // language; its key name is the same in every one.
  return {offset, ZoneAbbreviation(dynamic.TimeZoneKeyName, offset)};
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
