#include "base/go_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace morva {
namespace {

TEST(Quote, EscapesAsGoDoes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(say "hi" \o/)", R"("say \"hi\" \\o/")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("nul\0", 4), R"("nul\x00")"},
      {"\x1b[0m\x7f", R"("\x1b[0m\x7f")"},
      // Printable non-ASCII stays, C1 controls and format characters do not.
      {"中文 é ∑ 😀", "\"中文 é ∑ 😀\""},
      {"\u0085\u00ad\u200b", R"("\u0085\u00ad\u200b")"},
      {"\u00a0\u2028", R"("\u00a0\u2028")"},
      {"\U000e0001\U0010fffd", R"("\U000e0001\U0010fffd")"},
      // Malformed UTF-8: a stray byte, an overlong slash, a surrogate, a cut sequence.
      {"bad\xff", R"("bad\xff")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xe4\xb8", R"("\xe4\xb8")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.out) << c.out;
}

TEST(Quote, PrintabilityFollowsGraphicCategories) {
  EXPECT_TRUE(IsPrint(' '));
  EXPECT_TRUE(IsPrint(U'~'));
  EXPECT_TRUE(IsPrint(U'\u0301'));   // combining mark
  EXPECT_FALSE(IsPrint(U'\u3000'));  // a space, but not the ASCII one
  EXPECT_FALSE(IsPrint(U'\u0378'));  // unassigned
  EXPECT_FALSE(IsPrint(U'\ue000'));  // private use
  EXPECT_TRUE(IsPrint(U'\U0001f600'));
  EXPECT_FALSE(IsPrint(0x110000));
}

TEST(RuneCount, CountsCodePointsAndMalformedBytes) {
  EXPECT_EQ(RuneCount(""), 0u);
  EXPECT_EQ(RuneCount("abc"), 3u);
  EXPECT_EQ(RuneCount("中文描述"), 4u);
  EXPECT_EQ(RuneCount("a\xff\xc0\xaf"), 4u);
}

TEST(FormatFloatV, ShortestDigitsWithExponentOutsideTheUsualRange) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0, "0"},           {3, "3"},           {-2.5, "-2.5"},
      {123456, "123456"}, {1e6, "1e+06"},     {1234567, "1.234567e+06"},
      {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1.5e-7, "1.5e-07"},
      {1e21, "1e+21"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloatV(c.in), c.out) << c.out;
}

TEST(FormatMapV, PairsInKeyOrderBetweenBrackets) {
  auto text = [](int v) { return std::to_string(v); };
  EXPECT_EQ(FormatMapV(std::map<std::string, int>{}, text), "map[]");
  EXPECT_EQ(FormatMapV(std::map<std::string, int>{{"b", 2}, {"a", 1}}, text), "map[a:1 b:2]");
}

}  // namespace
}  // namespace morva
