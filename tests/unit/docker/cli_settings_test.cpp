// The daemon address and API version the Docker CLI's settings give.
#include "docker/cli_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "crypto/sha256.h"

namespace morva::docker {
namespace {

const char kDefault[] = "unix:///var/run/docker.sock";

// A Docker configuration folder of the test's own and the variables seen.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("cli-settings-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    env_["DOCKER_CONFIG"] = dir_.string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  EnvLookup Env() const {
    return [this](const std::string& name) {
      auto it = env_.find(name);
      return it == env_.end() ? std::string() : it->second;
    };
  }
  void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  std::string ContextFolder(const std::string& name) { return crypto::Sha256Hex(name).value; }
  void AddContext(const std::string& name, const std::string& host, bool skipTLSVerify = false) {
    Write(dir_ / "contexts/meta" / ContextFolder(name) / "meta.json",
          R"({"Name":")" + name +
              R"(","Metadata":{"Description":""},"Endpoints":{"docker":{"Host":")" + host +
              R"(","SkipTLSVerify":)" + (skipTLSVerify ? "true" : "false") + "}}}");
  }
  void UseContext(const std::string& name) {
    Write(dir_ / "config.json",
          R"({"auths":{"reg.example":{"auth":"eDp5"}},"currentContext":")" + name + R"("})");
  }
  Result<std::string> Host() { return DaemonHost(Env(), kDefault); }

  std::filesystem::path dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(Settings, TheCurrentContextNamesTheDaemon) {
  AddContext("desktop", "unix:///home/u/.docker/run/docker.sock");
  AddContext("remote", "tcp://10.0.0.7:2375");
  struct Case {
    std::map<std::string, std::string> env;
    const char* current;  // in config.json; null for no file
    std::string want;
  } cases[] = {
      {{}, nullptr, kDefault},
      {{}, "", kDefault},
      {{}, "default", kDefault},
      {{}, "desktop", "unix:///home/u/.docker/run/docker.sock"},
      {{{"DOCKER_CONTEXT", "remote"}}, "desktop", "tcp://10.0.0.7:2375"},
      {{{"DOCKER_CONTEXT", "default"}}, "desktop", kDefault},
      {{{"DOCKER_HOST", "tcp://127.0.0.1:2375"}, {"DOCKER_CONTEXT", "remote"}},
       "desktop",
       "tcp://127.0.0.1:2375"},
      {{{"DOCKER_HOST", ""}, {"DOCKER_CONTEXT", ""}},
       "desktop",
       "unix:///home/u/.docker/run/docker.sock"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "config.json");
    if (c.current) UseContext(c.current);
    for (const auto& [k, v] : c.env) env_[k] = v;
    auto host = Host();
    ASSERT_FALSE(host.err) << host.err.Text();
    EXPECT_EQ(*host, c.want) << (c.current ? c.current : "(no config.json)");
    for (const auto& [k, v] : c.env) env_.erase(k);
  }
}

TEST_F(Settings, TheConfigurationFolderIsUnderTheHomeFolderByDefault) {
  env_.erase("DOCKER_CONFIG");
  env_["HOME"] = env_["USERPROFILE"] = dir_.string();
  Write(dir_ / ".docker/config.json", R"({"currentContext":"rootless"})");
  std::string saved = dir_.string();
  dir_ /= ".docker";
  AddContext("rootless", "unix:///run/user/1000/docker.sock");
  dir_ = saved;
  EXPECT_EQ(Host().value, "unix:///run/user/1000/docker.sock");
}

TEST_F(Settings, AContextThatCannotBeUsedIsNamed) {
  AddContext("ssh", "ssh://me@build-host");
  AddContext("skip", "tcp://10.0.0.7:2376", true);
  AddContext("tls", "tcp://10.0.0.7:2376");
  Write(dir_ / "contexts/tls" / ContextFolder("tls") / "docker/ca.pem", "-----BEGIN");
  AddContext("odd", "fd://3");
  Write(dir_ / "contexts/meta" / ContextFolder("broken") / "meta.json", "{\"Endpoints\":");
  // As the client joins them, whatever the system's separator.
  std::string config = dir_.string() + "/config.json";
  std::string missing = dir_.string() + "/contexts/meta/" + ContextFolder("gone") + "/meta.json";
  // The system's reason ends the line: "no such file or directory" or
  // Windows' own words.
  auto upToReason = [](const Error& err) {
    std::string text = err.Text();
    return text.substr(0, text.rfind(": ") + 2);
  };
  struct Case {
    const char* context;
    std::string want;
  } cases[] = {
      {"ssh",
       "cannot use the Docker context \"ssh\" (DOCKER_CONTEXT): its daemon ssh://me@build-host is "
       "reached over ssh, which this client does not do; set DOCKER_HOST to an address the daemon "
       "listens on"},
      {"skip",
       "cannot use the Docker context \"skip\" (DOCKER_CONTEXT): its daemon tcp://10.0.0.7:2376 is "
       "reached over TLS, which this client does not set up"},
      {"tls",
       "cannot use the Docker context \"tls\" (DOCKER_CONTEXT): its daemon tcp://10.0.0.7:2376 is "
       "reached over TLS, which this client does not set up"},
      {"odd",
       "cannot use the Docker context \"odd\" (DOCKER_CONTEXT): unsupported protocol fd in docker "
       "host `fd://3`"},
  };
  for (const auto& c : cases) {
    env_["DOCKER_CONTEXT"] = c.context;
    EXPECT_EQ(Host().err.Text(), c.want);
  }
  env_["DOCKER_CONTEXT"] = "gone";
  EXPECT_EQ(upToReason(Host().err),
            "cannot use the Docker context \"gone\" (DOCKER_CONTEXT): context not found: open " +
                missing + ": ");
  EXPECT_EQ(Host().err.Text().find("broken"), std::string::npos);
  env_["DOCKER_CONTEXT"] = "broken";
  EXPECT_NE(Host().err.Text().find("cannot use the Docker context \"broken\" (DOCKER_CONTEXT): "),
            std::string::npos);

  env_.erase("DOCKER_CONTEXT");
  UseContext("gone");
  EXPECT_EQ(upToReason(Host().err),
            "cannot use the Docker context \"gone\" (the current context of " + config +
                "): context not found: open " + missing + ": ");
  Write(config, "{\"currentContext\":");
  EXPECT_EQ(Host().err.Text().rfind("cannot read the Docker configuration " + config + ": ", 0),
            0u);
}

#ifndef _WIN32
// A FIFO (or a device) in the CLI's place is refused at once, not waited on.
TEST_F(Settings, ASettingsFileThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir_ / "config.json").c_str(), 0600), 0);
  EXPECT_NE(Host().err.Text().find("not a regular file"), std::string::npos) << Host().err.Text();
  std::filesystem::remove(dir_ / "config.json");
  std::filesystem::create_directories(dir_ / "contexts/meta" / ContextFolder("dev"));
  std::filesystem::create_symlink("/dev/zero",
                                  dir_ / "contexts/meta" / ContextFolder("dev") / "meta.json");
  env_["DOCKER_CONTEXT"] = "dev";
  EXPECT_NE(Host().err.Text().find("cannot use the Docker context \"dev\""), std::string::npos);
}
#endif

TEST(PinnedAPIVersion, IsTheVersionDockerAPIVersionNames) {
  struct Case {
    const char* value;
    const char* want;  // null: none; "!": refused
  } cases[] = {
      {"", nullptr},       {"  ", nullptr},   {"1.41", "1.41"}, {"v1.44", "1.44"},
      {" 1.24\n", "1.24"}, {"1.041", "1.41"}, {"abc", "!"},     {"1", "!"},
      {"1.2.3", "!"},      {"v 1.0", "!"},    {"1.-2", "!"},
  };
  for (const auto& c : cases) {
    std::string value = c.value;
    auto got = PinnedAPIVersion([&](const std::string& name) {
      return name == "DOCKER_API_VERSION" ? value : std::string();
    });
    if (c.want && std::string(c.want) == "!") {
      EXPECT_EQ(got.err.Text().rfind("DOCKER_API_VERSION: invalid API version (", 0), 0u)
          << c.value;
      continue;
    }
    ASSERT_FALSE(got.err) << c.value << ": " << got.err.Text();
    EXPECT_EQ(got->has_value(), c.want != nullptr) << c.value;
    if (c.want) {
      EXPECT_EQ((*got)->String(), c.want);
    }
  }
}

}  // namespace
}  // namespace morva::docker
