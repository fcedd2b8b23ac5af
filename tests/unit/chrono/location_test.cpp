#include "chrono/location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "chrono/posix_tz.h"

namespace morva {
namespace {

Location MustLoad(const char* name) {
  auto loc = Location::Load(name);
  EXPECT_FALSE(loc.err) << loc.err.Text();
  return loc.value;
}

TEST(Location, ShanghaiCivilTimesToInstants) {
  Location sh = MustLoad("Asia/Shanghai");
  struct Case {
    int y, mo, d, h, mi, s;
    int64_t unixMilli;
    const char* shown;
  } cases[] = {
      {2016, 10, 14, 3, 22, 7, 1476386527000, "2016-10-14 03:22:07 +0800 CST"},
      {2016, 10, 17, 0, 0, 0, 1476633600000, "2016-10-17 00:00:00 +0800 CST"},
      {1988, 6, 1, 12, 0, 0, 581137200000, "1988-06-01 12:00:00 +0900 CDT"},
      {2100, 1, 1, 0, 0, 0, 4102416000000, "2100-01-01 00:00:00 +0800 CST"},
  };
  for (const auto& c : cases) {
    Time t = sh.FromCivil(c.y, c.mo, c.d, c.h, c.mi, c.s, 0);
    EXPECT_EQ(t.UnixMilli(), c.unixMilli) << c.shown;
    EXPECT_EQ(t.String(), c.shown);
  }
}

TEST(Location, RuleAfterTheLastTransitionGivesDaylightTime) {
  Location ny = MustLoad("America/New_York");
  EXPECT_EQ(ny.ZoneAt(Time::FromCivil(2024, 7, 1, 12, 0, 0, 0, UTCZone()).Unix()),
            (Zone{-4 * 3600, "EDT"}));
  EXPECT_EQ(ny.ZoneAt(Time::FromCivil(2091, 1, 15, 12, 0, 0, 0, UTCZone()).Unix()),
            (Zone{-5 * 3600, "EST"}));
  // 2024-03-10 02:30 does not exist there; 2024-11-03 01:30 happens twice.
  EXPECT_EQ(ny.FromCivil(2024, 3, 10, 3, 0, 0, 0).FormatRFC3339(), "2024-03-10T03:00:00-04:00");
  EXPECT_EQ(ny.FromCivil(2024, 3, 10, 1, 59, 59, 0).FormatRFC3339(), "2024-03-10T01:59:59-05:00");
  EXPECT_EQ(ny.FromCivil(2024, 11, 3, 2, 0, 0, 0).FormatRFC3339(), "2024-11-03T02:00:00-05:00");
}

TEST(Location, UnknownAndBadNamesFail) {
  EXPECT_EQ(Location::Load("Mars/Olympus").err.Text(), "unknown time zone Mars/Olympus");
  EXPECT_TRUE(Location::Load("../../etc/passwd").err);
  EXPECT_TRUE(Location::Load("/etc/passwd").err);
  EXPECT_EQ(MustLoad("UTC").ZoneAt(0), UTCZone());
}

TEST(Location, ZoneInfoVariableNamesTheDatabase) {
  std::string dir = ::testing::TempDir() + "zoneinfo-test";
  std::filesystem::create_directories(dir + "/Test");
  std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Shanghai", dir + "/Test/Zone",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(Location::Load("Test/Zone").err);
  ::setenv("ZONEINFO", dir.c_str(), 1);
  auto loc = Location::Load("Test/Zone");
  ::unsetenv("ZONEINFO");
  ASSERT_FALSE(loc.err) << loc.err.Text();
  EXPECT_EQ(loc->ZoneAt(0), (Zone{8 * 3600, "CST"}));
  std::filesystem::remove_all(dir);
}

TEST(Location, MalformedDataFails) {
  for (std::string_view data :
       {std::string_view(""), std::string_view("TZif2"),
        std::string_view("NotTZif-and-some-more-bytes-to-fill-a-header..")}) {
    EXPECT_TRUE(Location::FromTZif("X", data).err);
  }
}

TEST(PosixRule, ParsesAndEvaluatesRules) {
  chrono::PosixRule r;
  ASSERT_TRUE(chrono::ParsePosixRule("CST-8", r));
  EXPECT_EQ(r.standard, (Zone{8 * 3600, "CST"}));
  EXPECT_FALSE(r.hasDaylight);
  ASSERT_TRUE(chrono::ParsePosixRule("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", r));
  EXPECT_EQ(r.standard, (Zone{37800, "+1030"}));
  // Southern hemisphere: daylight time spans the new year.
  EXPECT_EQ(chrono::RuleZoneAt(r, Time::FromCivil(2024, 1, 10, 0, 0, 0, 0, UTCZone()).Unix()),
            (Zone{39600, "+11"}));
  EXPECT_EQ(chrono::RuleZoneAt(r, Time::FromCivil(2024, 6, 10, 0, 0, 0, 0, UTCZone()).Unix()),
            (Zone{37800, "+1030"}));
  ASSERT_TRUE(chrono::ParsePosixRule("XST3XDT,J60/0,300", r));
  for (const char* bad : {"", "X5", "EST", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.2.0"}) {
    EXPECT_FALSE(chrono::ParsePosixRule(bad, r)) << bad;
  }
}

}  // namespace
}  // namespace morva
