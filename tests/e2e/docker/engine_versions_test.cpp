// push and pull against engines that no longer serve API v1.20, as Docker
// Engine 25 and later: the real daemon behind a stand-in that refuses the
// versions below a floor with the engine's own answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "e2e/docker/engine_proxy.h"
#include "e2e/docker/real_docker.h"

namespace morva::e2e {
namespace {

using docker::APIVersion;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// Debian's Engine 20.10, the real daemon of the tests.
constexpr APIVersion kDaemonNewest{1, 41};

class NewerEngine : public RealDocker {
 protected:
  std::unique_ptr<EngineProxy> Proxy(const std::string& name, EngineProxy::Range range) {
    auto proxy = std::make_unique<EngineProxy>(zarn_.dir() + "/" + name + ".sock",
                                               env_.host.substr(std::strlen("unix://")),
                                               kDaemonNewest, range);
    EXPECT_TRUE(proxy->ok()) << name;
    return proxy;
  }
};

// What a command sends after the refusal of v1.20 and the question for the
// daemon's range: every request at the version chosen.
void ExpectNegotiatedTo(const std::vector<std::string>& seen, const APIVersion& chosen) {
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "GET /v1.20/version");
  EXPECT_EQ(seen[1], "GET /version");
  for (size_t i = 2; i < seen.size(); ++i) {
    EXPECT_THAT(seen[i], MatchesRegex("[A-Z]+ /v" + chosen.String() + "/.*")) << i;
  }
}

TEST_F(NewerEngine, PushAndPullGoThroughEnginesWithEveryFloor) {
  struct Case {
    EngineProxy::Range engine;
    APIVersion chosen;
  } cases[] = {
      {{{1, 24}, {1, 41}}, {1, 41}},  // Engine 25 to 28 before their newest versions
      {{{1, 41}, {1, 41}}, {1, 41}},
      {{{1, 44}, {1, 52}}, {1, 52}},  // Engine 29
  };
  for (const auto& c : cases) {
    std::string tag = "f" + std::to_string(c.engine.floor.minor);
    // Images whose names share the repository or the tag: a listing that
    // dropped the name would find them all.
    Import("e2e/floor:" + tag);
    Import("e2e/floor:" + tag + "-other");
    Import("e2e/floor-other:" + tag);
    auto proxy = Proxy(tag, c.engine);
    ExpectPushed("e2e/floor:" + tag, "floor:" + tag, ID("e2e/floor:" + tag), proxy->host());

    // push, then pull, each a process of its own that negotiates anew.
    auto seen = proxy->Seen();
    auto pull = std::find(seen.begin() + 1, seen.end(), "GET /v1.20/version");
    ASSERT_NE(pull, seen.end()) << tag;
    ExpectNegotiatedTo({seen.begin(), pull}, c.chosen);
    ExpectNegotiatedTo({pull, seen.end()}, c.chosen);
    EXPECT_THAT(seen, ::testing::Contains(StartsWith("GET /v" + c.chosen.String() +
                                                     "/images/json?filters=%7B%22reference%22")))
        << tag;
  }
}

TEST_F(NewerEngine, DockerAPIVersionFixesTheVersionOfEveryRequest) {
  Import("e2e/pinned:v1");
  auto proxy = Proxy("pinned", {{1, 24}, {1, 41}});
  extraEnv_ = {"DOCKER_API_VERSION=1.41"};
  ExpectPushed("e2e/pinned:v1", "pinned:v1", ID("e2e/pinned:v1"), proxy->host());
  auto seen = proxy->Seen();
  ASSERT_FALSE(seen.empty());
  for (const auto& request : seen) EXPECT_THAT(request, MatchesRegex("[A-Z]+ /v1\\.41/.*"));

  // A version the daemon refuses is not negotiated away.
  auto engine29 = Proxy("pinned29", {{1, 44}, {1, 52}});
  extraEnv_ = {"DOCKER_API_VERSION=v1.20"};
  RunResult r = Run({"push", "e2e/pinned:v1"}, engine29->host());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, MatchesRegex(std::string(kStampPattern) +
                                  "Error response from daemon: client version 1\\.20 is too old\\. "
                                  "Minimum supported API version is 1\\.44, please upgrade your "
                                  "client to a newer version\n"));
  EXPECT_THAT(engine29->Seen(), ElementsAre("GET /v1.20/version"));
}

TEST_F(NewerEngine, AnEngineBeyondEveryVersionSpokenFailsBeforeAnythingIsTagged) {
  Import("e2e/future:v1");
  auto proxy = Proxy("future", {{1, 53}, {1, 60}});
  RunResult r = Run({"push", "e2e/future:v1"}, proxy->host());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err,
              MatchesRegex(std::string(kStampPattern) + "The Docker daemon at " + proxy->host() +
                           " serves API versions 1\\.53 to 1\\.60, none of which this "
                           "client speaks \\(1\\.20 to 1\\.52\\)\n"));
  EXPECT_THAT(proxy->Seen(), ElementsAre("GET /v1.20/version", "GET /version"));
  EXPECT_TRUE(Local(FullName(env_.registry, "future:v1")).empty());
  EXPECT_THAT(RegistryTags(Repository("future")), Not(HasSubstr("\"v1\"")));
}

}  // namespace
}  // namespace morva::e2e
