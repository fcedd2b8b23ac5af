// Output that cannot be written fails the command with one line naming the
// failure; a reader that stops reading ends the output quietly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>

#include "support/local_controller.h"
#include "tool_run.h"

namespace morva::e2e {
namespace {

using testing::kAlice;
using testing::LocalController;

constexpr char kTime[] = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )";
constexpr long kFileLimit = 100'000;

// One controller with a logged-in account and 20,000 log lines (about a
// megabyte in the simple form) for the whole suite.
class OutputFailuresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zarn_ = new LocalController();
    auto port = zarn_->Start();
    ASSERT_FALSE(port.err) << port.err.Text();
    ASSERT_FALSE(zarn_->SeedLogs(kAlice, "demo", "v1", "z0", 20'000));
  }
  static void TearDownTestSuite() {
    delete zarn_;
    zarn_ = nullptr;
  }
  void SetUp() override {
    ProcessResult login = RunProcess(ToolRun(box_, {"--hosts_config", zarn_->HostsConfigFile(),
                                                    "login", kAlice.accessKey, kAlice.secretKey}));
    ASSERT_EQ(login.out, "login success\n") << login.err;
  }
  ProcessSpec run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--hosts_config", zarn_->HostsConfigFile()});
    return ToolRun(box_, args);
  }
  std::string file(const char* name) const { return (box_.work / name).string(); }

  static LocalController* zarn_;
  Sandbox box_;
};

LocalController* OutputFailuresTest::zarn_ = nullptr;

const std::vector<std::string> kLog = {"log", "demo", "v1", "--region", "z0", "--size", "20000"};

TEST_F(OutputFailuresTest, AFailedWriteEndsTheCommandWithOneLineAndStatusOne) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"help", {"--help"}},
      {"version", {"--version"}},
      {"a usage error's help", {"attach"}},
      {"a listing", {"list"}},
      {"a streamed log search", kLog},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProcessSpec spec = run(row.args);
    spec.stdoutFile = "/dev/full";
    ProcessResult r = RunProcess(spec);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex(kTime + std::string("write error: No space left on device\n"))))
        << r.err;
  }
}

TEST_F(OutputFailuresTest, ALogCutShortByAFullFileSystemIsNoSuccess) {
  ProcessSpec spec = run(kLog);
  spec.stdoutFile = file("cut.log");
  spec.fileSizeLimit = kFileLimit;
  ProcessResult r = RunProcess(spec);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      std::regex_match(r.err, std::regex(kTime + std::string("write error: File too large\n"))))
      << r.err;
  struct stat st {};
  ASSERT_EQ(stat(file("cut.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kFileLimit);

  // The same search with room for all of it.
  spec.stdoutFile = file("whole.log");
  spec.fileSizeLimit = 0;
  r = RunProcess(spec);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(stat(file("whole.log").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 10 * kFileLimit);
}

TEST_F(OutputFailuresTest, AReaderThatStopsReadingEndsTheOutputQuietly) {
  for (bool ignored : {false, true}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, kLog}) {
      SCOPED_TRACE(args[0] + (ignored ? ", SIGPIPE ignored" : ", SIGPIPE at its default"));
      ProcessSpec spec = run(args);
      spec.stdoutReaderGone = true;
      spec.ignoreSigpipe = ignored;
      ProcessResult r = RunProcess(spec);
      EXPECT_EQ(r.status, ignored ? 0 : 128 + SIGPIPE);
      EXPECT_EQ(r.err, "");
    }
  }
}

// What a completion script asks for at TAB has nobody to report a lost
// line to: the shell goes on without it.
TEST_F(OutputFailuresTest, TheValueCommandStaysQuietWhereItsOutputIsLost) {
  ProcessResult listed = RunProcess(run({"__complete", "vexas"}));
  ASSERT_EQ(listed.out, "demo\n") << listed.err;
  struct Row {
    const char* what;
    void (*lose)(ProcessSpec&);
  };
  const Row rows[] = {
      {"a full disk", [](ProcessSpec& s) { s.stdoutFile = "/dev/full"; }},
      {"a closed standard output", [](ProcessSpec& s) { s.stdoutClosed = true; }},
      {"a reader that has gone", [](ProcessSpec& s) { s.stdoutReaderGone = true; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProcessSpec spec = run({"__complete", "vexas"});
    row.lose(spec);
    ProcessResult r = RunProcess(spec);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace morva::e2e
