// log --follow through the real binary against zarn-local, whose log
// records are added while the command runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sstream>

#include "e2e/docker/spawn.h"
#include "support/local_controller.h"
#include "tool_run.h"

namespace morva::e2e {
namespace {

using namespace std::chrono_literals;
using testing::kAlice;

class LogFollow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(zarn_.Start().err);
    ProcessResult login = RunProcess(ToolRun(box_, {"--hosts_config", zarn_.HostsConfigFile(),
                                                    "login", kAlice.accessKey, kAlice.secretKey}));
    ASSERT_EQ(login.status, 0) << login.err;
    ASSERT_FALSE(zarn_.SeedLogs(kAlice, "demo", "v1", "z0", 3));
  }
  std::unique_ptr<Spawned> Follow(const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {"morvactl",
                                     "--hosts_config",
                                     zarn_.HostsConfigFile(),
                                     "log",
                                     "demo",
                                     "v1",
                                     "-r",
                                     "z0",
                                     "--show",
                                     "detail",
                                     "--follow",
                                     "--interval",
                                     "100ms"};
    argv.insert(argv.end(), more.begin(), more.end());
    return std::make_unique<Spawned>(MORVA_E2E_BINARY, argv, ToolRun(box_, {}).env);
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing::LocalController zarn_;
  Sandbox box_;
};

TEST_F(LogFollow, ShowsEachNewRecordOnceUntilInterrupted) {
  auto follow = Follow();
  ASSERT_TRUE(follow->started());
  ASSERT_TRUE(follow->WaitForStdout(" message=", 10s)) << follow->err();
  // Searched again several times while nothing was added, then twice more.
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(zarn_.SeedLogs(kAlice, "demo", "v1", "z0", 2));
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(zarn_.SeedLogs(kAlice, "demo", "v1", "z0", 4));
  for (int i = 0; i < 100 && Lines(follow->out()).size() < 9; ++i) {
    follow->WaitForStdout("\n\n", 50ms);  // collects what arrived meanwhile
  }
  follow->Signal(SIGINT);
  EXPECT_EQ(follow->Wait(10s), 130) << follow->err();
  EXPECT_EQ(follow->err(), "");
  std::vector<std::string> lines = Lines(follow->out());
  EXPECT_EQ(lines.size(), 9u) << follow->out();
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size())
      << "a record shown twice:\n"
      << follow->out();
  for (const auto& line : lines) EXPECT_THAT(line, ::testing::StartsWith("timestamp=")) << line;
  EXPECT_EQ(follow->out().back(), '\n') << "a line cut short";
}

TEST_F(LogFollow, AFailedSearchEndsItWithTheErrorLine) {
  auto follow = Follow();
  ASSERT_TRUE(follow->WaitForStdout(" message=", 10s)) << follow->err();
  ASSERT_FALSE(zarn_.Stop());
  EXPECT_EQ(follow->Wait(10s), 1);
  EXPECT_THAT(follow->err(),
              ::testing::MatchesRegex("[0-9/]+ [0-9:]+ Error Get \"http://127.0.0.1:[0-9]+/v1/"
                                      "vexas/demo/releases/v1/regions/z0/logs/search[^\n]*\n"));
}

TEST_F(LogFollow, ABadIntervalIsOneErrorLineBeforeAnySearch) {
  zarn_.ClearJournal();
  auto bad = Follow({"--interval", "soon"});
  EXPECT_EQ(bad->Wait(10s), 1);
  EXPECT_THAT(bad->err(), ::testing::HasSubstr("invalid --interval \"soon\""));
  EXPECT_EQ(bad->out(), "");
  EXPECT_TRUE(zarn_.Journal().empty());
}

}  // namespace
}  // namespace morva::e2e
