#include "commands/docker_utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "base/base64.h"
#include "errors/cli_error.h"
#include "unit/docker/fake_transport.h"
#include "unit/session/test_invocation.h"

namespace morva::commands {
namespace {

using namespace std::chrono_literals;
using docker::testing::FakeTransport;

TEST(DockerVersion, AcceptsOnly112AndLater) {
  struct Case {
    const char* version;
    bool accepted;
  } cases[] = {
      {"1.12.0", true}, {"17.03.1-ce", true}, {"20.10.24+dfsg1", true}, {"1", true},
      {"2.0", true},    {"1.11.2", false},    {"1.x", false},           {"", false},
      {"0.9", false},   {"v1.13", false},     {"1.9", false},
  };
  for (const auto& c : cases) {
    Error err = checkDockerDaemonVersion(c.version);
    EXPECT_EQ(!err, c.accepted) << '"' << c.version << '"';
    if (!err) continue;
    auto* cli = err.As<errors::vexaCliError>();
    ASSERT_NE(cli, nullptr);
    EXPECT_EQ(cli->ErrCode, -1);
    EXPECT_EQ(cli->ReqID, "");
    EXPECT_EQ(err.Text(), "Docker version " + std::string(c.version) +
                              " not supported, please upgrade to at least 1.12");
  }
}

TEST(DockerNames, StripKeepsTheLastComponentWithItsTag) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ubuntu", "ubuntu"},    {"a/b/app:v1", "app:v1"}, {"myrepo/app:v1", "app:v1"},
      {"reg:5000/app", "app"}, {"trailing/", ""},        {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripImageName(c.in), c.out) << c.in;
}

TEST(DockerNames, ImageIDsAreTwelveDigitsOrLowerCaseLetters) {
  for (const char* id : {"abcdef123456", "mynginx12345", "09e1d82e06ca", "zzzzzzzzzzzz"}) {
    EXPECT_TRUE(isDockerImageID(id)) << id;
  }
  for (const char* name : {"abcdef12345", "abcdef1234567", "Abcdef123456",
                           "abcdef12345:", "abcdef123456:v1", "abcdef-12345", "", "abcdéf12345"}) {
    EXPECT_FALSE(isDockerImageID(name)) << name;
  }
}

std::string decodedAuth(const std::string& encoded) {
  auto json = Base64Decode(kURLEncoding, encoded);
  EXPECT_FALSE(json.err) << encoded;
  return json.value;
}

TEST(DockerAuth, IsCompactJsonInTheUrlSafeAlphabet) {
  // This credential's standard encoding holds "+", which the engine would
  // not decode.
  std::string push = genDockerAuth("tok~~~", "127.0.0.1:5000");
  EXPECT_EQ(push,
            "eyJhdXRoIjoiIiwiZW1haWwiOiIiLCJwYXNzd29yZCI6InRva35-fiIsInNlcnZlcmFkZHJlc3MiOiIxMjcu"
            "MC4wLjE6NTAwMCIsInVzZXJuYW1lIjoiX19QTE9NQlJJWF9fIn0=");
  EXPECT_NE(push, Base64Encode(kStdEncoding, decodedAuth(push)));
  EXPECT_EQ(decodedAuth(push),
            R"({"auth":"","email":"","password":"tok~~~","serveraddress":"127.0.0.1:5000",)"
            R"("username":"__PLOMBRIX__"})");
  EXPECT_EQ(decodedAuth(genDockerAuthForPull("", "reg")),
            R"({"auth":"","email":"","password":"","serveraddress":"reg",)"
            R"("username":"__PLOMBRIX_PULL__"})");
  EXPECT_EQ(decodedAuth(genDockerAuth("a<b>&\"", "r")),
            R"({"auth":"","email":"","password":"a\u003cb\u003e\u0026\"","serveraddress":"r",)"
            R"("username":"__PLOMBRIX__"})");
}

TEST(DockerCleanups, RunInReverseOrderOnce) {
  std::string order;
  {
    cleanupStack cleanups;
    cleanups.Push([&] { order += "cancel;"; });
    cleanups.Push([&] { order += "release;"; });
    cleanups.Push([&] { order += "remove;"; });
  }
  EXPECT_EQ(order, "remove;release;cancel;");
}

TEST(DockerClient, ComesFromDockerHost) {
  struct Case {
    const char* dockerHost;  // null: unset
    const char* proto;
    const char* addr;
  } cases[] = {
      {nullptr, "unix", "/var/run/docker.sock"},
      {"", "unix", "/var/run/docker.sock"},
      {"unix:///tmp/d.sock", "unix", "/tmp/d.sock"},
      {"tcp://127.0.0.1:2375", "tcp", "127.0.0.1:2375"},
  };
  auto clientFor = [](std::map<std::string, std::string> env) {
    return obtainDockerCli(testing::testInvocation(std::move(env)).getenv, nullptr, "");
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    if (c.dockerHost) env["DOCKER_HOST"] = c.dockerHost;
    auto cli = clientFor(env);
    ASSERT_FALSE(cli.err) << cli.err.Text();
    EXPECT_EQ(cli.value->endpoint().proto, c.proto);
    EXPECT_EQ(cli.value->endpoint().addr, c.addr);
  }
  EXPECT_EQ(clientFor({{"DOCKER_HOST", "/var/run/docker.sock"}}).err.Text(),
            "dockerclient.NewClient error: \"no protocol in docker host `/var/run/docker.sock`\"");
  EXPECT_EQ(clientFor({{"DOCKER_HOST", "npipe:////./pipe/docker_engine"}}).err.Text(),
            "dockerclient.NewClient error: \"protocol npipe is not available on this system\"");
}

struct TagFixture {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<docker::Client> cli =
      docker::Client::New("unix:///run/test.sock", "v1.20", transport, {}).value;
};

TEST(DockerTag, TagsTheOneImageTheNameFinds) {
  struct Case {
    const char* imageName;
    const char* listed;  // the listing's answer
    const char* lookup;  // the name filter sent
    const char* source;  // the image tagged; empty when no tag is made
    const char* err;
  } cases[] = {
      {"ubuntu", R"([{"Id":"sha256:aaa"}])", "ubuntu:latest", "sha256:aaa", ""},
      {"ubuntu:14.04", R"([{"Id":"sha256:bbb"}])", "ubuntu:14.04", "sha256:bbb", ""},
      {"myrepo/app:v1", R"([{"Id":"sha256:ccc"}])", "myrepo/app:v1", "sha256:ccc", ""},
      // A registry's port is no tag.
      {"localhost:5000/app", R"([{"Id":"sha256:ddd"}])", "localhost:5000/app:latest", "sha256:ddd",
       ""},
      {"localhost:5000/app:a", R"([{"Id":"sha256:eee"}])", "localhost:5000/app:a", "sha256:eee",
       ""},
      {"app@sha256:0123", R"([{"Id":"sha256:fff"}])", "app@sha256:0123", "sha256:fff", ""},
      {"abcdef123456", "[]", "abcdef123456:latest", "abcdef123456", ""},
      {"mynginx12345", R"([{"Id":"sha256:x"},{"Id":"sha256:y"}])", "mynginx12345:latest",
       "mynginx12345", ""},
      {"abcdef123456:v1", "[]", "abcdef123456:v1", "",
       "Invalid docker image name \"abcdef123456:v1\" , run `docker images` to find one."},
      {"Abcdef123456", "[]", "Abcdef123456:latest", "",
       "Invalid docker image name \"Abcdef123456:latest\" , run `docker images` to find one."},
      {"ubuntu", R"([{"Id":"sha256:x"},{"Id":"sha256:y"}])", "ubuntu:latest", "",
       "More than one docker images matched, please specify the docker image name with tag, for "
       "example 'ubuntu:14.04'"},
  };
  for (const auto& c : cases) {
    TagFixture f;
    f.transport->ThenRespond(200, c.listed);
    if (*c.source) f.transport->ThenRespond(201, "");
    Error err = tagDockerImage(Context::Background(), *f.cli, c.imageName, "reg/u/app:v1");
    EXPECT_EQ(err.Text(), c.err) << c.imageName;
    ASSERT_EQ(f.transport->seen.size(), *c.source ? 2u : 1u) << c.imageName;
    EXPECT_EQ(f.transport->seen[0].query, "filter=" + http::QueryEscape(c.lookup)) << c.imageName;
    if (*c.source) {
      EXPECT_EQ(f.transport->seen[1].path, "/v1.20/images/" + std::string(c.source) + "/tag");
      EXPECT_EQ(f.transport->seen[1].query, "repo=reg%2Fu%2Fapp&tag=v1");
    }
  }
}

TEST(DockerTag, AFailedListingStopsEvenAnId) {
  TagFixture f;
  f.transport->ThenRespond(500, R"({"message":"storage failure"})");
  EXPECT_EQ(tagDockerImage(Context::Background(), *f.cli, "abcdef123456", "reg/app").Text(),
            "Error response from daemon: storage failure");

  // A listing cut short by a deadline means the daemon is not answering.
  f.transport->Then([](http::Request&, FakeTransport& t) -> Result<http::ResponsePtr> {
    t.WaitCancelled();
    return NewError("aborted");
  });
  auto [ctx, release] = Context::WithTimeout(Context::Background(), 30ms);
  EXPECT_EQ(tagDockerImage(ctx, *f.cli, "ubuntu", "reg/app").Text(),
            "Cannot connect to the Docker daemon. Is 'docker -d' running on this host?");
  release();
  EXPECT_TRUE(f.transport->exhausted());
}

TEST(DockerTag, TagsUnderTheCallersContextNotTheListingDeadline) {
  TagFixture f;
  f.transport->ThenRespond(200, R"([{"Id":"sha256:aaa"}])");
  f.transport->ThenRespond(409, R"({"message":"conflict"})");
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  EXPECT_EQ(tagDockerImage(ctx, *f.cli, "app:v1", "reg/app:v1").Text(),
            "Error response from daemon: conflict");
  cancel();
  f.transport->ThenRespond(200, R"([{"Id":"sha256:aaa"}])");
  EXPECT_EQ(tagDockerImage(ctx, *f.cli, "app:v1", "reg/app:v1").Text(), "context canceled");
}

TEST(DockerRemoval, WarnsWhenTheNameStays) {
  TagFixture f;
  BufferStream warnings;
  f.transport->ThenRespond(200, R"([{"Untagged":"reg/u/app:v1"}])");
  f.transport->ThenRespond(409, R"({"message":"image is being used"})");
  removeTaggedDockerImage(Context::Background(), *f.cli, "reg/u/app:v1", warnings);
  EXPECT_EQ(warnings.Take(), "");
  EXPECT_EQ(f.transport->seen.at(0).method, "DELETE");
  EXPECT_EQ(f.transport->seen.at(0).query, "noprune=1");

  removeTaggedDockerImage(Context::Background(), *f.cli, "reg/u/app:v1", warnings);
  EXPECT_THAT(warnings.Take(),
              ::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                      "The tagged docker image deleted failed\\. You could delete "
                                      "the image by ` docker rmi reg/u/app:v1 ` \n"));
}

TEST(DockerInterrupt, ASignalCancelsTheCommandInsteadOfEndingIt) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  {
    interruptWatcher watcher(ctx, cancel);
    std::raise(SIGINT);
    EXPECT_TRUE(ctx->WaitFor(5s));
    EXPECT_EQ(ctx->Err().Text(), "context canceled");
  }
  // Without a signal the watcher ends with the command.
  auto [quiet, stop] = Context::WithCancel(Context::Background());
  { interruptWatcher watcher(quiet, stop); }
  EXPECT_TRUE(quiet->Done());
}

}  // namespace
}  // namespace morva::commands
