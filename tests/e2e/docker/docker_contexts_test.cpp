// The daemon push and pull talk to when DOCKER_HOST is unset: that of the
// Docker CLI's current context, read from a configuration folder of the
// test's own; and the settings that stop them before they talk to any.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "crypto/sha256.h"
#include "e2e/docker/engine_proxy.h"
#include "e2e/docker/real_docker.h"

namespace morva::e2e {
namespace {

using ::testing::MatchesRegex;

// Writes a Docker configuration folder under dir: contexts by name and
// their endpoints, and the current one.
class DockerConfig {
 public:
  explicit DockerConfig(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  std::string Context(const std::string& name, const std::string& host) {
    std::string meta = dir_ + "/contexts/meta/" + crypto::Sha256Hex(name).value + "/meta.json";
    Write(meta, R"({"Name":")" + name + R"(","Metadata":{},"Endpoints":{"docker":{"Host":")" +
                    host + R"(","SkipTLSVerify":false}}})");
    return meta;
  }
  void TLSMaterial(const std::string& name) {
    Write(dir_ + "/contexts/tls/" + crypto::Sha256Hex(name).value + "/docker/key.pem", "-");
  }
  void Current(const std::string& name) {
    Write(dir_ + "/config.json", R"({"currentContext":")" + name + R"("})");
  }
  void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
  }

 private:
  std::string dir_;
};

class ContextOfRealDocker : public RealDocker {};

TEST_F(ContextOfRealDocker, TheCurrentContextIsUsedAndDockerHostWins) {
  std::string daemon = env_.host.substr(std::strlen("unix://"));
  // Two ways to the same daemon, to see which one a command takes.
  EngineProxy a(zarn_.dir() + "/a.sock", daemon, {1, 41}, {{1, 12}, {1, 41}});
  EngineProxy b(zarn_.dir() + "/b.sock", daemon, {1, 41}, {{1, 12}, {1, 41}});
  ASSERT_TRUE(a.ok() && b.ok());
  DockerConfig config(zarn_.dir() + "/docker-config");
  config.Context("laptop", a.host());
  config.Context("build", b.host());
  config.Current("laptop");
  Import("e2e/context:v1");
  Forget(FullName(env_.registry, "context:v1"));

  struct Case {
    const char* how;
    std::vector<std::string> env;
    std::string dockerHost;
    const EngineProxy* used;  // null: neither
  } cases[] = {
      {"the current context", {}, "", &a},
      {"DOCKER_CONTEXT", {"DOCKER_CONTEXT=build"}, "", &b},
      {"DOCKER_HOST over DOCKER_CONTEXT", {"DOCKER_CONTEXT=build"}, env_.host, nullptr},
  };
  for (const auto& c : cases) {
    extraEnv_ = {"DOCKER_CONFIG=" + config.dir()};
    extraEnv_.insert(extraEnv_.end(), c.env.begin(), c.env.end());
    size_t seenA = a.Seen().size(), seenB = b.Seen().size();
    RunResult r = Run({"push", "e2e/context:v1"}, c.dockerHost);
    EXPECT_EQ(r.status, 0) << c.how << "\n" << r.out << r.err;
    EXPECT_EQ(a.Seen().size() > seenA, c.used == &a) << c.how;
    EXPECT_EQ(b.Seen().size() > seenB, c.used == &b) << c.how;
  }
}

// The settings checked once the controller handed out the image's token,
// before the daemon is asked anything.
class DockerSettings : public ImageCommandTest {
 protected:
  void SetUp() override {
    StartController("127.0.0.1:5000", "secret");
    ASSERT_FALSE(zarn_.AddImage(testing::kAlice, "app", "v1"));
  }
};

TEST_F(DockerSettings, AnUnusableSettingIsOneErrorLineNamingIt) {
  DockerConfig config(zarn_.dir() + "/docker-config");
  std::string gone = config.dir() + "/contexts/meta/" + crypto::Sha256Hex("gone").value;
  config.Context("remote", "ssh://me@build-host");
  config.Context("secure", "tcp://10.0.0.7:2376");
  config.TLSMaterial("secure");
  std::string damaged = zarn_.dir() + "/damaged";
  config.Write(damaged + "/config.json", R"({"currentContext":"x)");
  struct Case {
    std::vector<std::string> env;
    std::string message;  // a pattern
  } cases[] = {
      {{"DOCKER_API_VERSION=1.x"},
       "DOCKER_API_VERSION: invalid API version \\(1\\.x\\): must be formatted <major>\\.<minor>, "
       "such as 1\\.41"},
      {{"DOCKER_CONTEXT=remote"},
       "cannot use the Docker context \"remote\" \\(DOCKER_CONTEXT\\): its daemon "
       "ssh://me@build-host is reached over ssh, .*"},
      {{"DOCKER_CONTEXT=secure"},
       "cannot use the Docker context \"secure\" \\(DOCKER_CONTEXT\\): its daemon "
       "tcp://10\\.0\\.0\\.7:2376 is reached over TLS, which this client does not set up"},
      {{"DOCKER_CONTEXT=gone"},
       R"(cannot use the Docker context "gone" \(DOCKER_CONTEXT\): context not found: open )" +
           gone + "/meta\\.json: no such file or directory"},
      {{"DOCKER_CONFIG=" + damaged},
       "cannot read the Docker configuration " + damaged + "/config\\.json: .+"},
  };
  for (const auto& c : cases) {
    extraEnv_ = c.env;
    if (c.env[0].rfind("DOCKER_CONFIG=", 0) != 0)
      extraEnv_.push_back("DOCKER_CONFIG=" + config.dir());
    for (const char* command : {"push", "pull"}) {
      RunResult r = Run({command, "app:v1"}, "");
      EXPECT_EQ(r.status, 1) << command << " " << c.env[0];
      EXPECT_EQ(r.out, "") << command;
      EXPECT_THAT(r.err, MatchesRegex(std::string(kStampPattern) + c.message + "\n"))
          << command << " " << c.env[0];
    }
  }
}

}  // namespace
}  // namespace morva::e2e
