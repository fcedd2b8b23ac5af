// Keys are plain text: a key holding a control character is refused by
// login and, found in the credential file or the environment, stops every
// controller command before anything is sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>

#include "credentials/store.h"
#include "support/local_controller.h"
#include "tool_run.h"

namespace morva::e2e {
namespace {

using testing::kAlice;
using testing::LocalController;

constexpr char kTime[] = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";

// The store of this process writes under home while this lives.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& home) {
    for (const char* name : {"LOCALAPPDATA", "APPDATA", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() {
    for (const auto& [name, value] : saved_) {
      value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class KeyTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = zarn_.Start();
    ASSERT_FALSE(port.err) << port.err.Text();
  }
  ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--hosts_config", zarn_.HostsConfigFile()});
    return RunProcess(ToolRun(box_, args));
  }
  void expectLine(const ProcessResult& r, const std::string& text) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err, std::regex(kTime + text + "\n"))) << r.err;
  }

  LocalController zarn_;
  Sandbox box_;
};

TEST_F(KeyTextTest, LoginRefusesAKeyWithAControlCharacterAndStoresNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"-u", "AK\r\nX-Injected: yes", "-p", "sk"},
       "access key holds a control character \\(0x0d\\); keys are plain text, nothing was stored"},
      // Two arguments are stored untrimmed, so their line ends count too.
      {{kAlice.accessKey, kAlice.secretKey + "\n"},
       "secret key holds a control character \\(0x0a\\); keys are plain text, nothing was stored"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"login"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    expectLine(run(args), c.error);
    expectLine(run({"list"}), "Please login with access key/secret key first\\.");
  }
  EXPECT_EQ(zarn_.TakeReceived(), "");
  // Flags are trimmed before they are looked at: a tab at the end is gone.
  ProcessResult trimmed = run({"login", "-u", kAlice.accessKey + "\t", "-p", kAlice.secretKey});
  EXPECT_EQ(trimmed.out, "login success\n") << trimmed.err;
}

TEST_F(KeyTextTest, AStoredKeyWithAControlCharacterSendsNothing) {
  // The file as an older build, or anything but login, may have written it.
  for (const char* name : {"LOCALAPPDATA", "APPDATA"}) ::unsetenv(name);
  ::setenv("HOME", box_.home.c_str(), 1);
  ASSERT_FALSE(credentials::SaveProperty("morvactl", "digestauth",
                                         R"({"access_key":"AK\u0001","secret_key":"sk"})"));
  for (const char* command : {"list", "region"}) {
    SCOPED_TRACE(command);
    expectLine(run({command}),
               "the stored access key holds a control character \\(0x01\\); keys are plain text, "
               "run `morvactl login` again");
  }
  EXPECT_EQ(zarn_.TakeReceived(), "");
}

TEST_F(KeyTextTest, AnEnvironmentKeyWithAControlCharacterSendsNothing) {
  struct Case {
    std::string accessKey, secretKey;
    const char* error;
  } cases[] = {
      {"AK\r\nX-Injected: yes", "sk",
       "the access key of MORVACTL_ACCESS_KEY holds a control character \\(0x0d\\); keys are "
       "plain text"},
      // A line end that a CI system left on its secret is not trimmed away.
      {kAlice.accessKey, kAlice.secretKey + "\n",
       "the secret key of MORVACTL_SECRET_KEY holds a control character \\(0x0a\\); keys are "
       "plain text"},
  };
  for (const Case& c : cases) {
    ProcessSpec spec = ToolRun(box_, {"--hosts_config", zarn_.HostsConfigFile(), "list"});
    spec.env.push_back("MORVACTL_ACCESS_KEY=" + c.accessKey);
    spec.env.push_back("MORVACTL_SECRET_KEY=" + c.secretKey);
    expectLine(RunProcess(spec), c.error);
  }
  EXPECT_EQ(zarn_.TakeReceived(), "");
}

}  // namespace
}  // namespace morva::e2e
