#include "platform/zone_names_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace morva::platform {
namespace {

std::string numericName(int offsetSeconds) {
  int minutes = std::abs(offsetSeconds) / 60;
  char text[8];
  if (minutes % 60 == 0) {
    std::snprintf(text, sizeof text, "%c%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60);
  } else {
    std::snprintf(text, sizeof text, "%c%02d%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
  }
  return text;
}

}  // namespace

// The offset, not the system's word on daylight saving, picks the name: a
// system whose rules for a zone are older than the zone database's may
// keep an offset the zone no longer has, and that is then shown as a number
// rather than under a name meaning another offset.
std::string ZoneAbbreviation(std::wstring_view keyName, int offsetSeconds) {
  auto zone = std::lower_bound(
      kWindowsZones.begin(), kWindowsZones.end(), keyName,
      [](const WindowsZone& z, std::wstring_view name) { return z.keyName < name; });
  if (zone != kWindowsZones.end() && zone->keyName == keyName) {
    if (zone->standardOffset == offsetSeconds) return zone->standard;
    if (*zone->daylight && zone->daylightOffset == offsetSeconds) return zone->daylight;
  }
  return numericName(offsetSeconds);
}

}  // namespace morva::platform
