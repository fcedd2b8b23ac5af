// The supervisor's rounds over a runtime of the test's own: what it asks
// the runtime for, and the statuses it writes back into the state.
#include "supervisor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morva::zarnlocal {
namespace {

using runtime::Instance;
using RunState = runtime::State;

std::string Where(const runtime::Placement& p) {
  return p.vexa + "/" + p.release + "/" + p.region;
}

// What the runtime holds and was asked, shared with the test.
struct Held {
  std::vector<Instance> instances;
  std::vector<std::string> calls;
  Error scaleError;  // what Scale fails with, when set
  RunState startAs = RunState::running;
  std::string startMessage;
  uint64_t number = 0;
};

class FakeRuntime final : public runtime::Runtime {
 public:
  explicit FakeRuntime(std::shared_ptr<Held> held) : held_(std::move(held)) {}
  Error Scale(const ContextPtr&, const runtime::ReleaseSpec& spec, uint32_t expect) override {
    held_->calls.push_back("scale " + Where(spec.where) + " " + std::to_string(expect));
    if (held_->scaleError) return held_->scaleError;
    auto& all = held_->instances;
    std::erase_if(all, [&](const Instance& i) {
      return Where(i.where) == Where(spec.where) && i.state == RunState::failed;
    });
    auto count = [&] {
      return std::count_if(all.begin(), all.end(),
                           [&](const Instance& i) { return Where(i.where) == Where(spec.where); });
    };
    while (count() > expect) {
      all.erase(std::find_if(all.rbegin(), all.rend(),
                             [&](const Instance& i) { return Where(i.where) == Where(spec.where); })
                    .base() -
                1);
    }
    while (count() < expect) {
      ++held_->number;
      all.push_back(
          {spec.where.vexa + "-" + spec.where.release + "-" + std::to_string(held_->number),
           spec.where, held_->startAs, held_->startMessage,
           static_cast<uint16_t>(40000 + held_->number), ""});
    }
    return {};
  }
  Error Remove(const ContextPtr&, const std::string& vexa) override {
    held_->calls.push_back("remove " + vexa);
    std::erase_if(held_->instances, [&](const Instance& i) { return i.where.vexa == vexa; });
    return {};
  }
  Result<std::vector<Instance>> Instances(const ContextPtr&, const std::string& vexa) override {
    std::vector<Instance> out;
    for (const auto& i : held_->instances) {
      if (i.where.vexa == vexa) out.push_back(i);
    }
    return out;
  }
  Result<std::vector<runtime::OutputLine>> Output(const ContextPtr&, const runtime::Placement&,
                                                  int64_t, int64_t) override {
    return std::vector<runtime::OutputLine>{};
  }

 private:
  std::shared_ptr<Held> held_;
};

ReleaseRec Release(const std::string& verstr) {
  ReleaseRec r;
  r.verstr = verstr;
  r.image = "web:" + verstr;
  r.port = 8080;
  return r;
}

class SupervisorTest : public ::testing::Test {
 protected:
  SupervisorTest() : store_(Initial(), nullptr, 0, 0) {
    held_ = std::make_shared<Held>();
    supervisor_ = std::make_unique<Supervisor>(store_, opts_, std::make_unique<FakeRuntime>(held_),
                                               std::make_unique<FakeRuntime>(held_),
                                               SupervisorPace{{}, {}, {}});
  }
  static State Initial() {
    State s;
    s.regions = {{"z0", ""}, {"z1", ""}};
    VexaRec v;
    v.name = "web";
    v.owner = "AK";
    v.releases = {Release("v1"), Release("v2")};
    s.vexas = {v};
    return s;
  }
  void Deploy(const std::string& id, const std::string& verstr, uint32_t expect) {
    auto lock = store_.Lock();
    store_.state().vexas[0].deploys.push_back({id, verstr, "z0", 0, expect, "pulling", "", 0});
  }
  // The deploy's "status: message".
  std::string Status(const std::string& id) {
    auto lock = store_.Lock();
    for (const auto& d : store_.state().vexas[0].deploys) {
      if (d.id == id) return d.status + ": " + d.message;
    }
    return "none";
  }
  std::vector<std::string> TakeCalls() { return std::exchange(held_->calls, {}); }

  Options opts_;
  Store store_;
  std::shared_ptr<Held> held_;
  std::unique_ptr<Supervisor> supervisor_;
};

TEST_F(SupervisorTest, ADeployRunsItsCountAndSaysWhenItRuns) {
  held_->startAs = RunState::starting;
  held_->startMessage = "waiting for /health to answer";
  Deploy("dep-1", "v1", 2);
  supervisor_->Round();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"scale web/v1/z0 2"}));
  EXPECT_EQ(Status("dep-1"),
            "starting: 0 of 2 instances running; web-v1-1: waiting for /health to answer");
  EXPECT_EQ(supervisor_->Alive({"web", "v1", "z0"}), 2u);
  EXPECT_TRUE(supervisor_->RunningPorts("web").empty());

  for (auto& i : held_->instances) i.state = RunState::running;
  supervisor_->Round();
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{}) << "nothing to change";
  EXPECT_EQ(Status("dep-1"), "running: scaled from 0 to 2 instances");
  EXPECT_EQ(supervisor_->RunningPorts("web"), (std::vector<uint16_t>{40001, 40002}));
  EXPECT_EQ(supervisor_->Instances("web").size(), 2u);
  EXPECT_TRUE(supervisor_->Instances("other").empty());
}

TEST_F(SupervisorTest, AFailedInstanceIsReplacedUnlessTheDeployNeverRan) {
  Deploy("dep-1", "v1", 1);
  supervisor_->Round();
  ASSERT_EQ(Status("dep-1"), "running: scaled from 0 to 1 instances");
  held_->instances[0].state = RunState::failed;
  held_->instances[0].message = "exited with code 7";
  TakeCalls();
  supervisor_->Round();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"scale web/v1/z0 1"}));
  EXPECT_EQ(Status("dep-1"), "running: scaled from 0 to 1 instances");
  EXPECT_EQ(held_->instances.at(0).id, "web-v1-2");

  // One that ends as it starts is replaced a few times, then left failed.
  held_->startAs = RunState::failed;
  held_->startMessage = "exited with code 3";
  Deploy("dep-2", "v1", 2);
  for (int round = 0; round < 6; ++round) supervisor_->Round();
  EXPECT_EQ(TakeCalls().size(), 3u) << "the first start and two replacements";
  EXPECT_THAT(Status("dep-2"), ::testing::MatchesRegex("failed: web-v1-[0-9]+ exited with code 3"));
}

TEST_F(SupervisorTest, AnImageTheRegistryLacksFailsTheDeployForGood) {
  held_->scaleError = MakeError<runtime::PullFailure>(
      "r/web:v1", "manifest for r/web:v1 not found: manifest unknown", true);
  Deploy("dep-1", "v1", 1);
  supervisor_->Round();
  supervisor_->Round();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"scale web/v1/z0 1"}));
  EXPECT_EQ(Status("dep-1"), "failed: image web:v1 not found in the registry");

  // Other failures are tried again, and the status follows; another step's
  // "not found" is no missing image.
  held_->scaleError = NewError("Cannot connect to the Docker daemon");
  Deploy("dep-2", "v1", 1);
  supervisor_->Round();
  EXPECT_EQ(Status("dep-2"), "failed: Cannot connect to the Docker daemon");
  held_->scaleError = NewError("network zarn-local not found");
  supervisor_->Round();
  EXPECT_EQ(Status("dep-2"), "failed: network zarn-local not found");
  held_->scaleError = Error();
  supervisor_->Round();
  EXPECT_EQ(Status("dep-2"), "running: scaled from 0 to 1 instances");
}

TEST_F(SupervisorTest, ANewReleaseReplacesTheOldOneAndAVexaThatWentLosesItsInstances) {
  Deploy("dep-0", "v1", 5);
  Deploy("dep-1", "v1", 2);
  supervisor_->Round();
  EXPECT_EQ(Status("dep-0"), "failed: superseded by deploy dep-1 before it ran");
  held_->instances.push_back({"x-v1-1", {"other", "v1", "z0"}, RunState::running, "", 1, ""});
  TakeCalls();
  Deploy("dep-2", "v2", 1);
  supervisor_->Round();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"scale web/v2/z0 1", "scale web/v1/z0 0"}))
      << "a vexa the state does not hold is left alone";
  ASSERT_EQ(supervisor_->Instances("web").size(), 1u);
  EXPECT_EQ(supervisor_->Instances("web")[0].where.release, "v2");

  EXPECT_TRUE(supervisor_->Instances("other").empty()) << "not looked at";

  {
    auto lock = store_.Lock();
    store_.state().vexas.clear();
  }
  supervisor_->Forget("web");
  supervisor_->Round();
  EXPECT_THAT(TakeCalls(), ::testing::Contains("remove web"));
  ASSERT_EQ(held_->instances.size(), 1u);
  EXPECT_EQ(held_->instances[0].where.vexa, "other");
}

}  // namespace
}  // namespace morva::zarnlocal
