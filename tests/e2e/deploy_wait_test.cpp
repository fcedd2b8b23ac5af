// deploy --wait through the real binary against zarn-local.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/local_controller.h"
#include "tool_run.h"

namespace morva::e2e {
namespace {

using testing::kAlice;
using ::testing::MatchesRegex;

class DeployWait : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(zarn_.Start().err);
    ASSERT_EQ(Run({"login", kAlice.accessKey, kAlice.secretKey}).status, 0);
    // Makes the vexa demo and its release v1.
    ASSERT_FALSE(zarn_.SeedLogs(kAlice, "demo", "v1", "z0", 1));
  }
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--hosts_config", zarn_.HostsConfigFile()});
    return RunProcess(ToolRun(box_, args));
  }

  testing::LocalController zarn_;
  Sandbox box_;
};

TEST_F(DeployWait, WaitsUntilTheDeployRunsAndPrintsWhatDeployPrints) {
  ProcessResult plain = Run({"deploy", "demo", "v1", "-r", "z0", "-e", "1"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  zarn_.ClearJournal();

  ProcessResult waited = Run({"deploy", "demo", "v1", "-r", "z0", "-e", "2", "--wait"});
  ASSERT_EQ(waited.status, 0) << waited.err;
  // Standard output is the deploy's own, whatever the wait shows.
  EXPECT_EQ(waited.out.substr(0, waited.out.find(" --id ")),
            plain.out.substr(0, plain.out.find(" --id ")));
  EXPECT_THAT(waited.err, MatchesRegex("deploy [^:]+: success, 2/2 running, 0s\n"));
  std::vector<std::string> asked;
  for (const auto& r : zarn_.Journal()) asked.push_back(r.method + " " + r.path);
  EXPECT_THAT(asked, ::testing::ElementsAre("POST /v1/vexas/demo/deployments",
                                            MatchesRegex("GET /v1/vexas/demo/deployments/.+"),
                                            "GET /v1/vexas/demo/instances"));
}

TEST_F(DeployWait, ABadTimeoutSendsNothing) {
  zarn_.ClearJournal();
  ProcessResult r =
      Run({"deploy", "demo", "v1", "-r", "z0", "-e", "2", "--wait", "--timeout", "soon"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::HasSubstr("invalid --timeout \"soon\""));
  EXPECT_TRUE(zarn_.Journal().empty());
}

}  // namespace
}  // namespace morva::e2e
