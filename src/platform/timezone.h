// The computer's local time zone and where the zone database lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morva::platform {

struct LocalZone {
  int offsetSeconds = 0;     // east of UTC
  std::string abbreviation;  // as the system names it, e.g. "CST"
};

// The local zone in effect at an instant.
LocalZone LocalZoneAt(int64_t unixSeconds);

// Folders that may hold the zone database files (TZif), in search order.
// ZONEINFO and TZDIR, when set, come first.
std::vector<std::string> ZoneDatabaseDirs();

}  // namespace morva::platform
