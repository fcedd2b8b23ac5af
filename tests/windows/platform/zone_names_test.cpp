// The zone database's abbreviations of Windows zones, from the generated
// table: named and numeric ones, daylight saving, zones and offsets the
// table does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/zone_names_windows.h"

namespace morva::platform {
namespace {

TEST(ZoneNames, TheZoneDatabasesNameForTheOffsetInForce) {
  struct Case {
    const wchar_t* keyName;
    int offsetMinutes;
    const char* abbreviation;
  } cases[] = {
      {L"China Standard Time", 8 * 60, "CST"},
      {L"Tokyo Standard Time", 9 * 60, "JST"},
      {L"W. Europe Standard Time", 60, "CET"},
      {L"W. Europe Standard Time", 2 * 60, "CEST"},
      {L"Newfoundland Standard Time", -(3 * 60 + 30), "NST"},
      {L"Newfoundland Standard Time", -(2 * 60 + 30), "NDT"},
      {L"UTC", 0, "UTC"},
      // Zones the database names by their offset.
      {L"Iran Standard Time", 3 * 60 + 30, "+0330"},
      {L"SA Western Standard Time", -4 * 60, "-04"},
      // An offset the zone does not have today, and a zone the table does
      // not know: the numeric form.
      {L"W. Europe Standard Time", 3 * 60, "+03"},
      {L"Mars Standard Time", -(9 * 60 + 30), "-0930"},
      {L"china standard time", 8 * 60, "+08"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoneAbbreviation(c.keyName, c.offsetMinutes * 60), c.abbreviation)
        << std::string(c.keyName, c.keyName + wcslen(c.keyName)) << " at " << c.offsetMinutes;
  }
}

TEST(ZoneNames, TheTableIsOrderedForItsSearch) {
  ASSERT_GT(kWindowsZones.size(), 100u);
  EXPECT_TRUE(std::is_sorted(
      kWindowsZones.begin(), kWindowsZones.end(),
      [](const WindowsZone& a, const WindowsZone& b) { return a.keyName < b.keyName; }));
}

}  // namespace
}  // namespace morva::platform
