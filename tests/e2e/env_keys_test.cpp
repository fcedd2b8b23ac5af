// Keys from MORVACTL_ACCESS_KEY and MORVACTL_SECRET_KEY, through the real
// binary against zarn-local: what a case file cannot say about where the
// keys came from and what was left on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/local_controller.h"
#include "tool_run.h"

namespace morva::e2e {
namespace {

namespace fs = std::filesystem;
using testing::kAlice;
using testing::kBob;
using testing::LocalController;

constexpr char kTime[] = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";

class EnvKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto port = zarn_.Start();
    ASSERT_FALSE(port.err) << port.err.Text();
  }
  ProcessResult run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), {"--hosts_config", zarn_.HostsConfigFile()});
    ProcessSpec spec = ToolRun(box_, args);
    spec.env.insert(spec.env.end(), env.begin(), env.end());
    return RunProcess(spec);
  }
  static std::vector<std::string> keysOf(const testing::ControllerAccount& account) {
    return {"MORVACTL_ACCESS_KEY=" + account.accessKey, "MORVACTL_SECRET_KEY=" + account.secretKey};
  }
  // The access key each request since the last call was signed with.
  std::vector<std::string> signers() {
    std::vector<std::string> keys;
    for (const auto& r : zarn_.Journal()) {
      std::string auth = r.Header("Authorization");
      keys.push_back(auth.substr(0, auth.rfind(':')));
    }
    zarn_.ClearJournal();
    return keys;
  }

  LocalController zarn_;
  Sandbox box_;
};

TEST_F(EnvKeysTest, CommandsSignWithThemAndLeaveTheHomeFolderUntouched) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"register", "demo"}, {"list"}, {"release", "demo"}, {"region"}}) {
    ProcessResult r = run(args, keysOf(kAlice));
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
  }
  EXPECT_EQ(signers(), std::vector<std::string>(4, "Kelvo " + kAlice.accessKey));
  EXPECT_TRUE(fs::is_empty(box_.home)) << "no credential file, not even its folder";
}

TEST_F(EnvKeysTest, TheyWinOverStoredKeysWhichLoginStillWritesAndChecks) {
  ASSERT_EQ(run({"login", kBob.accessKey, kBob.secretKey}, keysOf(kAlice)).out, "login success\n");
  EXPECT_EQ(signers(), std::vector<std::string>{"Kelvo " + kBob.accessKey})
      << "login checks the keys it stored";
  ASSERT_EQ(run({"list"}, keysOf(kAlice)).status, 0);
  ASSERT_EQ(run({"list"}).status, 0);
  EXPECT_EQ(signers(),
            (std::vector<std::string>{"Kelvo " + kAlice.accessKey, "Kelvo " + kBob.accessKey}));
  // A pair the controller does not know is its to refuse, as a stored one is.
  ProcessResult wrong = run({"list"}, {"MORVACTL_ACCESS_KEY=AKNOBODY", "MORVACTL_SECRET_KEY=x"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_TRUE(std::regex_match(
      wrong.err, std::regex(kTime + std::string("Error unauthorized: .*\\(Request ID: .*\\)\n"))))
      << wrong.err;
}

TEST_F(EnvKeysTest, OneWithoutTheOtherIsOneLineNamingBothAndSendsNothing) {
  // Stored keys are no stand-in for the missing one.
  ASSERT_EQ(run({"login", kAlice.accessKey, kAlice.secretKey}).status, 0);
  zarn_.ClearJournal();
  const std::string onlyAccess =
      "MORVACTL_ACCESS_KEY is set but MORVACTL_SECRET_KEY is not: set both to use keys from the "
      "environment, or neither to use the stored ones";
  const std::string onlySecret =
      "MORVACTL_SECRET_KEY is set but MORVACTL_ACCESS_KEY is not: set both to use keys from the "
      "environment, or neither to use the stored ones";
  struct Case {
    std::vector<std::string> env;
    std::string line;
  } cases[] = {
      {{"MORVACTL_ACCESS_KEY=" + kAlice.accessKey}, onlyAccess},
      {{"MORVACTL_ACCESS_KEY=" + kAlice.accessKey, "MORVACTL_SECRET_KEY="}, onlyAccess},
      {{"MORVACTL_SECRET_KEY=" + kAlice.secretKey}, onlySecret},
  };
  for (const Case& c : cases) {
    for (const char* command : {"list", "deploy"}) {
      SCOPED_TRACE(c.env[0] + " " + command);
      ProcessResult r = run({command}, c.env);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.substr(r.err.find(' ', 11) + 1), c.line + "\n");
      EXPECT_EQ(r.err.find(kAlice.secretKey), std::string::npos);
    }
  }
  EXPECT_EQ(zarn_.TakeReceived(), "");
  // Both empty is as both unset: the stored keys serve.
  EXPECT_EQ(run({"list"}, {"MORVACTL_ACCESS_KEY=", "MORVACTL_SECRET_KEY="}).status, 0);
}

}  // namespace
}  // namespace morva::e2e
