#include "json_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morva::zarnlocal {
namespace {

// The string of `s`, written into exactly the room it may take and
// followed by guard bytes that must stay as they are.
std::string Written(std::string_view s) {
  std::vector<char> room(MaxJsonStringSize(s.size()) + 16, '#');
  char* end = PutJsonString(room.data(), s);
  EXPECT_LE(end - room.data(), static_cast<ptrdiff_t>(MaxJsonStringSize(s.size())));
  EXPECT_EQ(std::string(room.end() - 16, room.end()), std::string(16, '#'));
  return std::string(room.data(), end);
}

std::string Repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(JsonStringTest, EscapesTheWayTheControllerDoes) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"("")"},
      {"GET /health 200", R"("GET /health 200")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {std::string("\0\x01\x1f \x7f", 5), "\"\\u0000\\u0001\\u001f \x7f\""},
      // Bytes from 0x80 are UTF-8 and stay, in short texts and long ones.
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xff",
       "\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xff\""},
      {std::string(40, '<'), "\"" + Repeated("\\u003c", 40) + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.text), c.json) << c.text;
}

// Long texts are checked in blocks, the last one overlapping the one before:
// an escape is found wherever it stands, and alone or next to another.
TEST(JsonStringTest, FindsEscapesAtEveryPlaceOfATextOfAnyLength) {
  const struct {
    char ch;
    std::string escaped;
  } escapes[] = {{'"', "\\\""},     {'\\', "\\\\"},   {'\x1f', "\\u001f"},
                 {'\0', "\\u0000"}, {'&', "\\u0026"}, {'>', "\\u003e"}};
  for (size_t n = 1; n <= 50; ++n) {
    for (size_t at = 0; at < n; ++at) {
      for (const auto& e : escapes) {
        std::string text(n, 'a');
        text[at] = e.ch;
        // A space and a tilde: the plain bytes nearest to the controls and to DEL.
        if (at + 1 < n) text[at + 1] = ' ';
        if (at > 0) text[at - 1] = '~';
        std::string want = "\"" + text.substr(0, at) + e.escaped + text.substr(at + 1) + "\"";
        ASSERT_EQ(Written(text), want) << "length " << n << ", escape at " << at;
        text += e.ch;
        ASSERT_EQ(Written(text), want.substr(0, want.size() - 1) + e.escaped + "\"")
            << "length " << n + 1 << ", escapes at " << at << " and the end";
      }
    }
  }
}

}  // namespace
}  // namespace morva::zarnlocal
