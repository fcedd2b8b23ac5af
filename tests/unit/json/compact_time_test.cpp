#include "json/compact_time.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/local_zone.h"

namespace morva {
namespace {

using CompactTimeTest = testing::LocalZoneTest;

// Every form of a time read from its text, as Time and as CompactTime, in
// local zones where the offsets are and are not local, with and without
// daylight time, and where the local zone is UTC itself.
TEST_F(CompactTimeTest, ShowsAndWritesAsTheTimeItStandsFor) {
  const std::vector<std::string> texts = {
      "2017-06-01T08:00:00Z",         "2017-06-01T16:00:00+08:00",
      "2017-06-01T03:00:00.25-05:00", "1988-06-01T12:00:00+09:00",
      "1988-06-01T11:00:00+08:00",    "2017-06-01T08:00:00.123456789+00:00",
      "2017-01-15T04:00:00-05:00",    "2017-07-15T04:00:00-04:00",
      "0001-01-01T00:00:00Z",         "9999-12-31T23:59:59.999999999+23:59",
      "1969-12-31T23:59:59.5-00:30",
  };
  for (const char* tz : {"Asia/Shanghai", "America/New_York", "UTC", "Europe/London"}) {
    SetLocal(tz);
    for (const std::string& text : texts) {
      Result<Time> t = Time::ParseRFC3339(text);
      Result<CompactTime> c = CompactTime::ParseRFC3339(text);
      ASSERT_FALSE(t.err || c.err) << tz << " " << text;
      EXPECT_EQ(c->ToTime(), *t) << tz << " " << text;
      EXPECT_EQ(c->String(), t->String()) << tz << " " << text;
      EXPECT_EQ(c->FormatDateTime(), t->FormatDateTime()) << tz << " " << text;
      EXPECT_EQ(c->FormatRFC3339(), t->FormatRFC3339()) << tz << " " << text;
      EXPECT_EQ(CompactTime::From(*t), *c) << tz << " " << text;

      // Written and read again, as a time in a record is.
      const std::string written = json::Marshal(*c);
      EXPECT_EQ(written, json::Marshal(*t)) << tz << " " << text;
      Time timeAgain;
      CompactTime again;
      ASSERT_FALSE(json::Unmarshal(written, timeAgain) || json::Unmarshal(written, again));
      EXPECT_EQ(again.ToTime(), timeAgain) << tz << " " << text;
    }
  }
}

// Times made in code keep their zone whatever its name, also one the local
// zone has at another offset, and the same zone gives the same bytes.
TEST_F(CompactTimeTest, TimesMadeInAnyZoneKeepIt) {
  SetLocal("Asia/Shanghai");
  const Time times[] = {
      Time::FromCivil(2017, 6, 1, 16, 0, 0, 0, Zone{8 * 3600, "CST"}),
      Time::FromCivil(2017, 1, 15, 4, 0, 0, 5, Zone{-5 * 3600, "EST"}),
      Time::FromCivil(2017, 6, 1, 16, 0, 0, 0, Zone{9 * 3600, "CST"}),
      Time::FromCivil(2017, 6, 1, 16, 0, 0, 0, Zone{3600, "UTC"}),
      Time::FromCivil(2017, 6, 1, 16, 0, 0, 0, Zone{0, ""}),
      Time::FromCivil(2017, 6, 1, 16, 0, 0, 0, Zone{-(5 * 3600 + 1800 + 17), ""}),
  };
  for (const Time& t : times) {
    const CompactTime c = CompactTime::From(t);
    EXPECT_EQ(c.ToTime(), t) << t.String();
    EXPECT_EQ(c.offsetSeconds(), t.zone().offsetSeconds) << t.String();
    EXPECT_EQ(CompactTime::From(t), c) << t.String();
  }
  EXPECT_EQ(CompactTime::From(times[2]).String(), "2017-06-01 16:00:00 +0900 CST");
  EXPECT_NE(CompactTime::From(times[0]), CompactTime::From(times[2]));
  EXPECT_NE(CompactTime::From(times[4]), CompactTime::From(times[4].In(UTCZone())));
}

// Threads that make and show times in zones new to the process, at once,
// each get back the zone they gave.
TEST(CompactTime, ThreadsShareTheNamedZones) {
  auto work = [](int thread) {
    bool ok = true;
    for (int i = 0; i < 2000; ++i) {
      const Zone zone{(i % 97) * 60, "Z" + std::to_string(thread) + "-" + std::to_string(i % 300)};
      const Time t = Time::FromUnix(1496304000 + i, i, zone);
      ok = ok && CompactTime::From(t).ToTime() == t;
    }
    return ok;
  };
  std::vector<std::future<bool>> done;
  done.reserve(4);
  for (int thread = 0; thread < 4; ++thread) {
    done.push_back(std::async(std::launch::async, work, thread % 2));
  }
  for (auto& d : done) EXPECT_TRUE(d.get());
}

TEST(CompactTime, ZeroIsTimesZero) {
  EXPECT_EQ(CompactTime().ToTime(), Time());
  EXPECT_EQ(CompactTime::From(Time()), CompactTime());
}

TEST(CompactTime, DecodingFailsAsTimesDoesAndNullKeepsTheTime) {
  for (const char* bad : {R"("2017-06-01")", "0", R"("2017-06-01T08:00:00+8:00")",
                          R"("2017-02-30T08:00:00Z")", R"("2017-06-01T08:00:00Zx")"}) {
    Time t;
    CompactTime ct;
    Error want = json::Unmarshal(bad, t);
    Error got = json::Unmarshal(bad, ct);
    ASSERT_TRUE(want) << bad;
    EXPECT_EQ(got.Text(), want.Text()) << bad;
  }
  Result<CompactTime> kept = CompactTime::ParseRFC3339("2017-06-01T08:00:00Z");
  ASSERT_FALSE(kept.err);
  CompactTime c = *kept;
  ASSERT_FALSE(json::Unmarshal("null", c));
  EXPECT_EQ(c, *kept);
}

}  // namespace
}  // namespace morva
