#include "base/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace morva {
namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"\r\nAK\r\n", "AK"},
      // Ideographic, no-break and narrow no-break spaces, as typed on
      // Chinese and French keyboards.
      {"\u3000AK\u3000", "AK"},
      {"\u00a0AK\u202f", "AK"},
      {"\u0085\u1680\u2000\u200a\u2028\u2029\u205fAK\u0085", "AK"},
      // Not white space: zero-width space, byte-order mark, Mongolian vowel
      // separator (white space before Unicode 6.3).
      {"\u200bAK\ufeff", "\u200bAK\ufeff"},
      {"\u180eAK", "\u180eAK"},
      {" a b\u3000c ", "a b\u3000c"},
      {"\u3000", ""},
      // Malformed bytes are no space and stop the trimming: a stray second
      // byte of U+00A0, a cut U+3000, U+3000 followed by a stray byte.
      {"\xa0 AK \xa0", "\xa0 AK \xa0"},
      {" AK\xe3\x80", "AK\xe3\x80"},
      {"\u3000AK\u3000\x80 ", "AK\u3000\x80"},
      {"\xe3\x80\x80\x80", "\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.out) << c.in;
}

TEST(ToUpper, UsesTheSimpleUpperCaseMapping) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"private", "PRIVATE"},
      {"éxtra", "ÉXTRA"},
      {"ĀāĂăĄą", "ĀĀĂĂĄĄ"},  // pairs of one range
      {"σας ΐ", "ΣΑΣ ΐ"},    // ΐ has no single upper-case letter
      {"привет", "ПРИВЕТ"},
      {"բարև", "ԲԱՐև"},  // nor the ligature և
      {"ა", "Ა"},      // Georgian Mkhedruli to Mtavruli
      {"ｐｕｂｌｉｃ", "ＰＵＢＬＩＣ"},
      {"\U00010428", "\U00010400"},  // Deseret, four bytes each
      // No simple upper case: ß, the ligature ﬁ; others stay as they are.
      {"straße ﬁx", "STRAßE ﬁX"},
      {"私有 123 _-", "私有 123 _-"},
      // Shorter or longer in UTF-8: ı and ſ become ASCII, ɐ takes a third byte.
      {"prıvate", "PRIVATE"},
      {"ſ", "S"},
      {"ɐ", "Ɐ"},
      {"ǆ ǅ", "Ǆ Ǆ"},
      {"\xff-a\xc3", "\xff-A\xc3"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUpper(c.in), c.out) << c.in;
}

TEST(ToLower, UsesTheSimpleLowerCaseMapping) {
  struct Case {
    std::string in, out;
  } cases[] = {
      // Σ has no final form here; İ becomes one byte; the Kelvin and ohm signs.
      {"IMAGE", "image"}, {"ÉXTRA", "éxtra"},
      {"ΣΑΣ", "σασ"},     {"İ", "i"},
      {"\u212a", "k"},    {"\u2126", "ω"},
      {"ẞ", "ß"},         {"Ɐ", "ɐ"},
      {"ǅ", "ǆ"},         {"\U00010400", "\U00010428"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToLower(c.in), c.out) << c.in;
}

// What a character maps to is a character again, and ASCII stays ASCII.
TEST(CaseMapping, GivesCharactersForEveryCodePoint) {
  auto isScalar = [](uint32_t r) { return r <= 0x10FFFF && !(r >= 0xD800 && r <= 0xDFFF); };
  for (uint32_t r = 0; r <= 0x10FFFF; ++r) {
    for (uint32_t mapped : {SimpleUpper(r), SimpleLower(r)}) {
      if (mapped == r) continue;
      ASSERT_TRUE(isScalar(r) && isScalar(mapped)) << std::hex << r << " to " << mapped;
      if (r < 0x80) {
        ASSERT_LT(mapped, 0x80u) << std::hex << r;
      }
    }
  }
}

TEST(AppendRune, WritesUtf8AndReplacesWhatIsNoCharacter) {
  std::string out;
  for (char32_t r : {U'A', U'é', U'中', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}}) {
    AppendRune(out, r);
  }
  EXPECT_EQ(out, "Aé中\U0001F600\uFFFD\uFFFD");
}

}  // namespace
}  // namespace morva
