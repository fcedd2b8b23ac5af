#include "chrono/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace morva {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(DurationString, ReadsLikeTheDurationsUsersKnow) {
  struct Case {
    nanoseconds d;
    const char* text;
  } cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1500ns, "1.5µs"},
      {1000ns, "1µs"},
      {850ms, "850ms"},
      {1234567ns, "1.234567ms"},
      {1s, "1s"},
      {42125ms, "42.125s"},
      {65s, "1m5s"},
      {nanoseconds(61000000001), "1m1.000000001s"},
      {2h + 3500ms, "2h0m3.5s"},
      {3h, "3h0m0s"},
      {-1500ms, "-1.5s"},
      {nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(DurationString(c.d), c.text) << c.d.count();
}

TEST(ParseDuration, ReadsWhatDurationStringWritesAndMore) {
  struct Case {
    const char* text;
    nanoseconds want;
  } cases[] = {
      {"0", 0ns},
      {"-0", 0ns},
      {"90s", 90s},
      {"2m", 2min},
      {"1h30m", 90min},
      {"1.5h", 90min},
      {"+5s", 5s},
      {"-300ms", -300ms},
      {".5s", 500ms},
      {"1.s", 1s},
      {"1.000000001s", 1000000001ns},
      {"100us", 100us},
      {"100µs", 100us},
      {"100\u03bcs", 100us},
      {"1h1m1s1ms1us1ns", 1h + 1min + 1s + 1ms + 1us + 1ns},
      {"0.1h", 6min},
      {"9223372036854775807ns", nanoseconds(std::numeric_limits<int64_t>::max())},
      {"-9223372036854775808ns", nanoseconds(std::numeric_limits<int64_t>::min())},
      {"2562047h47m16.854775807s", nanoseconds(std::numeric_limits<int64_t>::max())},
      // Digits past what a fraction can hold are dropped, not an error.
      {"0.100000000000000000000000001s", 100ms},
  };
  for (const auto& c : cases) {
    auto got = ParseDuration(c.text);
    ASSERT_FALSE(got.err) << c.text << ": " << got.err.Text();
    EXPECT_EQ(got->count(), c.want.count()) << c.text;
  }
  for (nanoseconds d :
       std::initializer_list<nanoseconds>{1500ns, 42125ms, 2h + 3500ms, -1500ms, 61000000001ns}) {
    EXPECT_EQ(*ParseDuration(DurationString(d)), d) << d.count();
  }
}

TEST(ParseDuration, NamesWhatIsWrong) {
  struct Case {
    const char* text;
    const char* err;
  } cases[] = {
      {"", R"(time: invalid duration "")"},
      {"-", R"(time: invalid duration "-")"},
      {"s", R"(time: invalid duration "s")"},
      {".s", R"(time: invalid duration ".s")"},
      {"1", R"(time: missing unit in duration "1")"},
      {"1h2", R"(time: missing unit in duration "1h2")"},
      {"10x", R"(time: unknown unit "x" in duration "10x")"},
      {"1 s", R"(time: unknown unit " s" in duration "1 s")"},
      {"1S", R"(time: unknown unit "S" in duration "1S")"},
      {"--1s", R"(time: invalid duration "--1s")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"2562048h", R"(time: invalid duration "2562048h")"},
      {"2562047h48m", R"(time: invalid duration "2562047h48m")"},
      {"99999999999999999999s", R"(time: invalid duration "99999999999999999999s")"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDuration(c.text).err.Text(), c.err) << c.text;
}

}  // namespace
}  // namespace morva
