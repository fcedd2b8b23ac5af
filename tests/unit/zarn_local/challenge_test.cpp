#include "challenge.h"

#include <gtest/gtest.h>

namespace morva::zarnlocal {
namespace {

// Each challenge as "scheme[token68]{name=value,...}".
std::string Shown(const std::vector<Challenge>& list) {
  std::string out;
  for (const auto& c : list) {
    out += c.scheme;
    if (!c.token68.empty()) out += "[" + c.token68 + "]";
    out += "{";
    for (const auto& [name, value] : c.params) out += name + "=" + value + ",";
    out += "}";
  }
  return out;
}

TEST(ChallengeTest, ReadsTheChallengesRegistriesAndTheRfcGive) {
  struct Case {
    const char* value;
    const char* shown;
  } cases[] = {
      {R"(Bearer realm="http://auth:5001/token",service="registry",scope="repository:ns/app:pull")",
       "bearer{realm=http://auth:5001/token,scope=repository:ns/app:pull,service=registry,}"},
      {R"(Basic realm="Registry Realm")", "basic{realm=Registry Realm,}"},
      {"basic REALM=fake", "basic{realm=fake,}"},
      {R"(Bearer realm = "a\"b\\c" , scope=x)", R"(bearer{realm=a"b\c,scope=x,})"},
      // RFC 9110, section 11.6.1.
      {R"(Newauth realm="apps", type=1, title="Login to \"apps\"", Basic realm="simple")",
       R"(newauth{realm=apps,title=Login to "apps",type=1,}basic{realm=simple,})"},
      {R"(Negotiate abc+/=, Basic realm="x")", "negotiate[abc+/=]{}basic{realm=x,}"},
      {R"(, ,Basic realm=x,, )", "basic{realm=x,}"},
      {"Bearer", "bearer{}"},
      {"Bearer, Basic", "bearer{}basic{}"},
  };
  for (const auto& c : cases) {
    auto got = ParseChallenges(c.value);
    ASSERT_FALSE(got.err) << c.value << ": " << got.err.Text();
    EXPECT_EQ(Shown(got.value), c.shown) << c.value;
  }
}

TEST(ChallengeTest, RefusesWhatIsNoChallenge) {
  for (const char* value :
       {"", " , ", R"(Basic realm="unterminated)", "Basic realm=, x=y", R"(="x")",
        R"(Basic realm="x" junk)", "Basic realm=\"a\x01\"", R"(Basic"x")", "Basic realm=\"x\\"}) {
    EXPECT_TRUE(ParseChallenges(value).err) << value;
  }
}

}  // namespace
}  // namespace morva::zarnlocal
