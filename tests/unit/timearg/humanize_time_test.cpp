#include "timearg/humanize_time.h"

#include <gtest/gtest.h>

namespace morva::timearg {
namespace {

TEST(HumanizeTime, ReadsShanghaiTimesCompletedToSeconds) {
  struct Case {
    const char* text;
    int64_t millis;
  } cases[] = {
      {"20161014032207", 1476386527000},
      {"201610170000", 1476633600000},
      {"20161017", 1476633600000},
      {"2016101703", 1476644400000},
      // Seven digits: the last one is the tens digit of the day.
      {"2016101", 1476028800000},
      // Longer texts are cut to fourteen characters.
      {"20161014032207999", 1476386527000},
      // Before 1970 and in a year with summer time in China.
      {"19690101", -31564800000},
      {"19880601", 581094000000},
  };
  for (const Case& c : cases) {
    Result<int64_t> got = humanizeTime(c.text);
    ASSERT_FALSE(got.err) << c.text << ": " << got.err.Text();
    EXPECT_EQ(*got, c.millis) << c.text;
  }
}

TEST(HumanizeTime, RejectsTextsThatDoNotParse) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"2016", "parsing time \"20160000000000\": month out of range"},
      {"", "parsing time \"00000000000000\": month out of range"},
      {"20161301", "parsing time \"20161301000000\": month out of range"},
      {"20160230", "parsing time \"20160230000000\": day out of range"},
      {"2016103224", "parsing time \"20161032240000\": day out of range"},
      {"2016101724", "parsing time \"20161017240000\": hour out of range"},
      {"201610170060", "parsing time \"20161017006000\": minute out of range"},
      {"abc",
       "parsing time \"abc00000000000\" as \"20060102150405\": cannot parse "
       "\"abc00000000000\" as \"2006\""},
      {"2016-10-17",
       "parsing time \"2016-10-170000\" as \"20060102150405\": cannot parse "
       "\"-10-170000\" as \"01\""},
  };
  for (const Case& c : cases) {
    Result<int64_t> got = humanizeTime(c.text);
    ASSERT_TRUE(got.err) << c.text;
    EXPECT_EQ(got.err.Text(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace morva::timearg
