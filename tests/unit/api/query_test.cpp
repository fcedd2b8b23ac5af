#include "api/query.h"

#include <gtest/gtest.h>

namespace morva::api {
namespace {

TEST(EncodeQueryTest, SortsKeysAndFormEscapesBothSides) {
  EXPECT_EQ(EncodeQuery({{"to", ""}, {"from", ""}, {"keyword", ""}}), "from=&keyword=&to=");
  EXPECT_EQ(EncodeQuery({{"keyword", "a b&c/d"}, {"a key", "é~-_."}}),
            "a+key=%C3%A9~-_.&keyword=a+b%26c%2Fd");
  EXPECT_EQ(EncodeQuery({}), "");
}

TEST(JoinPathTest, EachArgumentStaysOnePathSegment) {
  EXPECT_EQ(JoinPath("http://h:1/v1", {"vexas", "demo-1_a.b~", "info"}),
            "http://h:1/v1/vexas/demo-1_a.b~/info");
  EXPECT_EQ(JoinPath("http://h/v1", {"vexas", "a/b?c#d%e f"}),
            "http://h/v1/vexas/a%2Fb%3Fc%23d%25e%20f");
  // An empty name keeps its place: the controller sees an empty segment.
  EXPECT_EQ(JoinPath("http://h/v1", {"vexas", "", "apply"}), "http://h/v1/vexas//apply");
}

}  // namespace
}  // namespace morva::api
