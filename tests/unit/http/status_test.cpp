/*
 * Checks a table of codes against their phrases: known codes such as 404 give text, while 0, 299
 * and 599 give an empty string.
 */
#include "http/status.h"

#include <gtest/gtest.h>

namespace morva::http {
namespace {

TEST(StatusText, ThePhraseOfEachClassAndNoneForUnknownCodes) {
  struct Case {
    int code;
    std::string_view text;
  } cases[] = {
      {100, "Continue"},
      {200, "OK"},
      {302, "Found"},
      {404, "Not Found"},
      {418, "I'm a teapot"},
      {503, "Service Unavailable"},
      {0, ""},
      {299, ""},
      {599, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.code), c.text) << c.code;
}

}  // namespace
}  // namespace morva::http
