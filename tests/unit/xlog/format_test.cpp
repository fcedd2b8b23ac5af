/*
 * Pins the text that Sprint, Sprintln and Sprintf build from mixed arguments. The tests compare
 * whole strings, so spacing, padding and the markers for a mistaken format are all part of what
 * must stay the same. Named stands for a value that is turned into text by its own String method.
 */
#include "xlog/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace morva::xlog {
namespace {

struct Named {
  std::string String() const { return "named"; }
};

TEST(FormatTest, SprintSpacesOnlyBetweenNonStrings) {
  EXPECT_EQ(Sprint("a", "b"), "ab");
  EXPECT_EQ(Sprint(1, 2), "1 2");
  // A space goes in only where neither neighbour is a string, so it stands between 1 and 2 but not
  // beside "a" or "b".
  EXPECT_EQ(Sprint("a", 1, 2, "b"), "a1 2b");
  EXPECT_EQ(Sprint(std::string("s"), 1.5, true), "s1.5 true");
  EXPECT_EQ(Sprint(Named{}, Named{}), "named named") << "a String() value is not a string";
  EXPECT_EQ(Sprint(NewError("boom"), Error()), "boom <nil>");
  EXPECT_EQ(Sprint(), "");
}

TEST(FormatTest, SprintlnSpacesEverywhere) {
  const int three = 3;
  const std::array<Arg, 3> args{Arg("a"), Arg("b"), Arg(three)};
  EXPECT_EQ(Sprintln(Args(args)), "a b 3\n");
  EXPECT_EQ(Sprintln(Args()), "\n");
}

TEST(FormatTest, SprintfVerbs) {
  // The smallest int64_t has no positive counterpart in its type, so code that negates it before
  // writing digits would overflow.
  const int64_t kMin = std::numeric_limits<int64_t>::min();
  // In %05d the sign counts towards the width, so -42 becomes -0042.
  const struct {
    std::string got, want;
  } cases[] = {
      {Sprintf("%s=%d", "n", 42), "n=42"},
      {Sprintf("%v|%v|%v", 7u, -3, 'c'), "7|-3|c"},
      {Sprintf("%q", "a\"b\n\x01"), R"("a\"b\n\x01")"},
      {Sprintf("%x %X %#x", 255, 255, 255), "ff FF 0xff"},
      {Sprintf("%x", "hi"), "6869"},
      {Sprintf("%5d|%-5d|%05d|%+d", 42, 42, -42, 7), "   42|42   |-0042|+7"},
      {Sprintf("%.2f %g %v %v", 3.14159, 0.5, 0.1, 1e6), "3.14 0.5 0.1 1e+06"},
      {Sprintf("%q", "h\xc3\xa9\t"), "\"h\xc3\xa9\\t\""},
      {Sprintf("%.3s|%6s", "abcdef", "ab"), "abc|    ab"},
      {Sprintf("%d", kMin), "-9223372036854775808"},
      {Sprintf("%v %v", std::vector<int>{1, 2}, std::map<std::string, int>{{"b", 2}, {"a", 1}}),
       "[1 2] map[a:1 b:2]"},
      {Sprintf("%v", Named{}), "named"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%t", false), "false"},
      {Sprintf("%v", static_cast<const char*>(nullptr)), "<nil>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FormatTest, SprintfShowsMistakesInTheText) {
  EXPECT_EQ(Sprintf("%d and %s", 1), "1 and %!s(MISSING)");
  // Arguments left over are gathered in one marker at the end, separated by commas.
  EXPECT_EQ(Sprintf("%d", 1, 2, "x"), "1%!(EXTRA 2, x)");
  EXPECT_EQ(Sprintf("%z", 1), "%!z(1)");
  EXPECT_EQ(Sprintf("end %"), "end %!(NOVERB)");
}

}  // namespace
}  // namespace morva::xlog
