#include "chrono/time.h"

#include <gtest/gtest.h>

#include <string>

#include "chrono/civil.h"
#include "support/local_zone.h"

namespace morva {
namespace {

using testing::LocalZoneTest;

TEST(Civil, DaysRoundTripOverTheWholeRange) {
  EXPECT_EQ(chrono::DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(chrono::DaysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(chrono::DaysFromCivil(1, 1, 1), -719162);
  int64_t prev = chrono::DaysFromCivil(1, 1, 1) - 1;
  for (int y = 1; y <= 9999; y += 7) {
    for (int m = 1; m <= 12; ++m) {
      int d = chrono::DaysInMonth(y, m);
      int64_t days = chrono::DaysFromCivil(y, m, d);
      auto back = chrono::CivilFromDays(days);
      ASSERT_EQ(back.year, y);
      ASSERT_EQ(back.month, m);
      ASSERT_EQ(back.day, d);
      ASSERT_GT(days, prev);
      prev = days;
    }
  }
  EXPECT_EQ(chrono::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(chrono::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(chrono::DaysInMonth(2024, 2), 29);
}

TEST(Time, ZeroTimeIsYearOneInUTC) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.FormatRFC3339(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(zero.String(), "0001-01-01 00:00:00 +0000 UTC");
  EXPECT_FALSE(Time::FromUnix(0, 0, UTCZone()).IsZero());
}

TEST(Time, FormsOfOneInstant) {
  Zone cst{8 * 3600, "CST"};
  Time t = Time::FromCivil(2017, 6, 1, 16, 4, 5, 500000000, cst);
  EXPECT_EQ(t.Unix(), 1496304245);
  EXPECT_EQ(t.UnixMilli(), 1496304245500);
  EXPECT_EQ(t.FormatRFC3339(), "2017-06-01T16:04:05.5+08:00");
  EXPECT_EQ(t.FormatDateTime(), "2017-06-01 16:04:05");
  EXPECT_EQ(t.String(), "2017-06-01 16:04:05.5 +0800 CST");
  Time noName = t.In(Zone{-(3 * 3600 + 30 * 60), ""});
  EXPECT_EQ(noName.FormatRFC3339(), "2017-06-01T04:34:05.5-03:30");
  EXPECT_EQ(noName.String(), "2017-06-01 04:34:05.5 -0330 -0330");
  EXPECT_EQ(t.In(UTCZone()).FormatRFC3339(), "2017-06-01T08:04:05.5Z");
  EXPECT_EQ(Time::FromUnix(0, 120, UTCZone()).FormatRFC3339(), "1970-01-01T00:00:00.00000012Z");
  EXPECT_EQ(Time::FromUnix(-1, 0, UTCZone()).String(), "1969-12-31 23:59:59 +0000 UTC");
}

TEST(Time, ParseRejectsMalformedTexts) {
  for (const char* bad :
       {"", "2017-06-01", "2017-06-01T08:00:00", "2017-06-01 08:00:00Z", "2017-13-01T08:00:00Z",
        "2017-02-29T08:00:00Z", "2017-06-01T24:00:00Z", "2017-06-01T08:00:60Z",
        "2017-06-01T08:00:00.Z", "2017-06-01T08:00:00.5.5Z", "2017-06-01T08:00:00.12345678901x",
        "2017-06-01T08:00:00+0800", "2017-06-01T08:00:00+08:00x", "2017-06-01T08:00:00Zx",
        "17-06-01T08:00:00Z", "2017-06-01T08:00:00+24:00"}) {
    auto r = Time::ParseRFC3339(bad);
    EXPECT_TRUE(r.err) << bad;
  }
  auto r = Time::ParseRFC3339("2017-02-30T00:00:00Z");
  EXPECT_EQ(r.err.Text(),
            "parsing time \"2017-02-30T00:00:00Z\" as \"2006-01-02T15:04:05Z07:00\": day out of "
            "range");
}

TEST(Time, ParseKeepsNanosecondsOfFractionsOfAnyLength) {
  const std::string longDigits(4000, '9');
  struct Case {
    std::string text;
    int64_t unix;
    int32_t nanos;
  } cases[] = {
      {"2017-06-01T08:00:00.5Z", 1496304000, 500000000},
      {"2017-06-01T08:00:00.000000001Z", 1496304000, 1},
      {"2017-06-01T08:00:00.1234567891Z", 1496304000, 123456789},
      // Dropped, not rounded: the second stays the same.
      {"2017-06-01T08:00:00.9999999999Z", 1496304000, 999999999},
      {"2017-06-01T08:00:00.000000000999Z", 1496304000, 0},
      {"2017-06-01T08:00:00." + longDigits + "Z", 1496304000, 999999999},
      {"2017-06-01T16:00:00.12345678912345+08:00", 1496304000, 123456789},
      {"2017-12-31T23:59:59.99999999999-00:30", 1514766599, 999999999},
  };
  for (const auto& c : cases) {
    auto r = Time::ParseRFC3339(c.text);
    ASSERT_FALSE(r.err) << c.text << ": " << r.err.Text();
    EXPECT_EQ(r->Unix(), c.unix) << c.text;
    EXPECT_EQ(r->Nanosecond(), c.nanos) << c.text;
  }
}

TEST_F(LocalZoneTest, ParsedOffsetsKeepTheirZone) {
  SetLocal("Asia/Shanghai");
  struct Case {
    const char* text;
    int64_t unix;
    int32_t nanos;
    const char* shown;
    const char* written;
  } cases[] = {
      {"2017-06-01T08:00:00Z", 1496304000, 0, "2017-06-01 08:00:00 +0000 UTC",
       "2017-06-01T08:00:00Z"},
      {"2017-06-01T16:00:00+08:00", 1496304000, 0, "2017-06-01 16:00:00 +0800 CST",
       "2017-06-01T16:00:00+08:00"},
      {"2017-06-01T03:00:00.25-05:00", 1496304000, 250000000, "2017-06-01 03:00:00.25 -0500 -0500",
       "2017-06-01T03:00:00.25-05:00"},
      // Shanghai kept daylight time in 1988: +09:00 then was local, +08:00 not.
      {"1988-06-01T12:00:00+09:00", 581137200, 0, "1988-06-01 12:00:00 +0900 CDT",
       "1988-06-01T12:00:00+09:00"},
      {"1988-06-01T11:00:00+08:00", 581137200, 0, "1988-06-01 11:00:00 +0800 +0800",
       "1988-06-01T11:00:00+08:00"},
      {"2017-06-01T08:00:00.123456789+00:00", 1496304000, 123456789,
       "2017-06-01 08:00:00.123456789 +0000 +0000", "2017-06-01T08:00:00.123456789Z"},
  };
  for (const auto& c : cases) {
    auto r = Time::ParseRFC3339(c.text);
    ASSERT_FALSE(r.err) << c.text << ": " << r.err.Text();
    EXPECT_EQ(r->Unix(), c.unix) << c.text;
    EXPECT_EQ(r->Nanosecond(), c.nanos) << c.text;
    EXPECT_EQ(r->String(), c.shown) << c.text;
    EXPECT_EQ(r->FormatRFC3339(), c.written) << c.text;
  }
}

TEST_F(LocalZoneTest, ZeroOffsetIsLocalWhereLocalIsUTC) {
  SetLocal("UTC");
  auto r = Time::ParseRFC3339("2017-06-01T08:00:00+00:00");
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r->String(), "2017-06-01 08:00:00 +0000 UTC");
}

TEST_F(LocalZoneTest, NowIsInTheLocalZone) {
  SetLocal("Asia/Shanghai");
  Time now = Time::Now();
  EXPECT_EQ(now.zone(), (Zone{8 * 3600, "CST"}));
  EXPECT_LE(std::abs(now.Unix() - static_cast<int64_t>(std::time(nullptr))), 2);
}

}  // namespace
}  // namespace morva
