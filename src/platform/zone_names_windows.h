// Windows names a time zone by a key in words ("China Standard Time") and
// gives it localized names; the short names the zone database uses for the
// same zone ("CST") come from a table generated at build time
// (cmake/windows_zones.py).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace morva::platform {

struct WindowsZone {
  std::wstring_view keyName;  // the registry key, the same in every language
  int standardOffset;         // seconds east of UTC
  const char* standard;       // "CST", or a numeric name such as "+0330"
  int daylightOffset;
  const char* daylight;  // "" for a zone without daylight saving
};

// Every Windows zone, ordered by key name.
extern const std::span<const WindowsZone> kWindowsZones;

// The zone database's abbreviation of the Windows zone keyName at the
// given offset; where the table has none for that offset, the numeric form
// the zone database writes ("+08", "+0530", "-0330").
std::string ZoneAbbreviation(std::wstring_view keyName, int offsetSeconds);

}  // namespace morva::platform
