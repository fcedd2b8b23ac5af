/*
 * Runs waitForDeploy against a scripted controller and checks the error it returns, the progress
 * lines it writes and the requests it sends. The fixture's helpers build JSON answers, a test
 * loads them into the controller, and Wait then polls every millisecond for two running instances.
 * Answers stay in place between two Wait calls of one test, so a later step replaces just what it
 * needs to change.
 */
#include "commands/deploy_wait.h"

#include <gtest/gtest.h>

#include "unit/commands/fake_controller.h"

namespace morva::commands {
namespace {

using namespace std::chrono_literals;

// The whole word has to match: "runningx" is not running. An empty or unknown status counts as in
// progress.
TEST(DeployWait, ReadsStatusesWithoutLetterCase) {
  struct Case {
    const char* status;
    deployState want;
  } cases[] = {
      {"running", deployState::running},     {"Success", deployState::running},
      {"SUCCEEDED", deployState::running},   {"failed", deployState::failed},
      {"Failure", deployState::failed},      {"ERROR", deployState::failed},
      {"pending", deployState::inProgress},  {"", deployState::inProgress},
      {"runningx", deployState::inProgress},
  };
  for (const auto& c : cases) EXPECT_EQ(deployStateOf(c.status), c.want) << c.status;
}

class WaitTest : public ::testing::Test {
 protected:
  // Both arguments go into the JSON without escaping, so a quote or backslash in them would break
  // the answer.
  std::string deploy(const char* status, const char* message = "") {
    return std::string(R"({"deployment_id":"d-1","status":")") + status + R"(","message":")" +
           message + "\"}";
  }
  // The instances of v1 in z0, running ones and others.
  static std::string instances(int running, int starting) {
    std::string list;
    // The running ones come first: instances(1, 1) gives i-0 Running and i-1 starting.
    for (int i = 0; i < running + starting; ++i) {
      if (!list.empty()) list += ",";
      list += R"({"id":"i-)" + std::to_string(i) + R"(","status":")" +
              (i < running ? "Running" : "starting") + "\"}";
    }
    return R"([{"region":"z0","verstr":"v1","instances":[)" + list + "]}]";
  }
  Error Wait(
      std::chrono::nanoseconds timeout = 10s,
      std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now) {
    Result<ReqClient> rc = fake.Make().Client();
    return waitForDeploy(*rc,
                         deployWait{.vexa = "demo",
                                    .version = "v1",
                                    .region = "z0",
                                    .deploymentId = "d-1",
                                    .expect = 2,
                                    .timeout = timeout,
                                    .poll = 1ms,
                                    .now = std::move(now)},
                         *fake.err);
  }
  testing::FakeController& controller() { return *fake.controller; }

  testing::FakeFactory fake;
};

TEST_F(WaitTest, EndsOnceTheDeployRunsWithItsInstances) {
  // The nth poll gets the nth answer of each list. The third sees the deploy Running with 1/2
  // instances, which must not end the wait; the fourth sees 2/2 and does.
  controller().sequences["GetDeployment"] = {deploy("pending"), deploy("pending"),
                                             deploy("Running"), deploy("Running")};
  controller().sequences["GetVexaInstances"] = {instances(0, 2), instances(1, 1), instances(1, 1),
                                                instances(2, 0)};
  ASSERT_FALSE(Wait());
  std::string shown = fake.err->Take();
  // Four polls of two requests each, the deployment before the instances.
  EXPECT_EQ(controller().calls.size(), 8u);
  EXPECT_EQ(controller().calls[0], "GetDeployment demo d-1");
  EXPECT_EQ(controller().calls[1], "GetVexaInstances demo region=z0&release_ver=v1");
  // Not a terminal: a line whenever what it says changes.
  EXPECT_EQ(shown,
            "deploy d-1: pending, 0/2 running, 0s\n"
            "deploy d-1: pending, 1/2 running, 0s\n"
            "deploy d-1: Running, 1/2 running, 0s\n"
            "deploy d-1: Running, 2/2 running, 0s\n");
}

TEST_F(WaitTest, AControllerThatListsNoInstancesThereIsTakenAtItsWord) {
  controller().answers["GetDeployment"] = deploy("success");
  // The only entry is for z1 while the wait is for z0, so the expected two instances are not
  // insisted on and the first poll ends it.
  controller().answers["GetVexaInstances"] = R"([{"region":"z1","verstr":"v1","instances":[]}])";
  EXPECT_FALSE(Wait());
  EXPECT_EQ(controller().calls.size(), 2u);
}

TEST_F(WaitTest, AFailedDeployOrTheTimeoutEndsIt) {
  controller().answers["GetDeployment"] = deploy("failed", "image app:v9 not found");
  EXPECT_EQ(Wait().Text(), "image app:v9 not found");
  // Without a message the error is made from the deployment id and the status in the controller's
  // own letter case.
  controller().answers["GetDeployment"] = deploy("Error");
  EXPECT_EQ(Wait().Text(), "deploy d-1 Error");

  controller().answers["GetDeployment"] = deploy("pulling");
  controller().answers["GetVexaInstances"] = instances(0, 1);
  EXPECT_EQ(Wait(20ms).Text(),
            "deploy d-1 was not running after 20ms: status pulling, 0/2 instances running");

  // GetDeployment still answers pulling, so this run reaches the instances request and fails
  // there.
  controller().failures["GetVexaInstances"] = NewError("connection refused");
  EXPECT_NE(Wait().Text().find("(Request ID: " + std::string(testing::kFakeReqId) + ")"),
            std::string::npos);
}

// The times shown and the timeout are the command's clock's: here one
// that moves 40 seconds a poll.
TEST_F(WaitTest, TheTimeShownAndTheTimeoutAreTheCommandsClock) {
  controller().answers["GetDeployment"] = deploy("pulling");
  controller().answers["GetVexaInstances"] = instances(0, 1);
  auto at = std::chrono::steady_clock::time_point();
  // Each reading returns the time and then adds 40s: 0s at the start, 40s at the first poll, 80s
  // at the second, which is past the minute. The capture is by reference, so copies of the lambda
  // share one time.
  auto clock = [&at] {
    auto now = at;
    at += 40s;
    return now;
  };
  EXPECT_EQ(Wait(1min, clock).Text(),
            "deploy d-1 was not running after 1m0s: status pulling, 0/2 instances running");
  EXPECT_EQ(fake.err->Take(), "deploy d-1: pulling, 0/2 running, 40s\n");
  EXPECT_EQ(controller().calls.size(), 4u);
}

}  // namespace
}  // namespace morva::commands
