#include "http/header.h"

#include <gtest/gtest.h>

namespace morva::http {
namespace {

// A CR, LF or NUL would end the field (or the head) early; every other
// byte of a value is the value's own.
TEST(CheckFieldsTest, RefusesWhatWouldEndAFieldEarly) {
  struct Case {
    std::string name, value;
    const char* refused;  // the error's text, nullptr when the fields pass
  } cases[] = {
      {"Authorization", "Kelvo AK\r\nX-Injected: yes:sig",
       R"(invalid header field value for "Authorization")"},
      {"X-Reqid", "id\n", R"(invalid header field value for "X-Reqid")"},
      {"X-Reqid", "\rid", R"(invalid header field value for "X-Reqid")"},
      {"User-Agent", std::string("a\0b", 3), R"(invalid header field value for "User-Agent")"},
      {"X Y", "v", R"(invalid header field name "X Y")"},
      {"X:Y", "v", R"(invalid header field name "X:Y")"},
      {"", "v", R"(invalid header field name "")"},
      {"X-Kelvo-A", "tab\there, \x7f, \xe5\xaf\x86 and \"quotes\"", nullptr},
      {"Accept", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Header h;
    h.Set("Content-Type", "application/json");
    h.Add(c.name, "plain");
    h.Add(c.name, c.value);  // a later value of the same name is looked at too
    Error err = CheckFields(h);
    EXPECT_EQ(err.Text(), c.refused ? c.refused : "");
  }
}

}  // namespace
}  // namespace morva::http
