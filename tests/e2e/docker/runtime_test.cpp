// zarn-local's docker runtime on the real daemon: the app pushed to the
// real registry, pulled with the pull credential, run as instances that
// answer on their published ports, scaled, replaced when they fail, read
// back and removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "base/base64.h"
#include "docker/containers.h"
#include "docker/progress.h"
#include "e2e/docker/real_docker.h"
#include "runtime/docker_runtime.h"
#include "runtime/swarm_runtime.h"

namespace morva::e2e {
namespace {

using namespace std::chrono_literals;
using zarnlocal::runtime::DockerRuntime;
using zarnlocal::runtime::Instance;
using zarnlocal::runtime::State;
using zarnlocal::runtime::SwarmRuntime;

class DockerRuntimeTest : public RealDocker {
 protected:
  std::string Credential(const std::string& user) {
    return Base64Encode(kURLEncoding, R"({"username":")" + user + R"(","password":")" + env_.token +
                                          R"(","serveraddress":")" + env_.registry + "\"}");
  }
  // The app as an image of the registry's.
  std::string PushApp(const std::string& name, const std::string& change = "") {
    std::string full = env_.registry + "/" + name;
    ImportApp(full, change);
    auto pushed = docker_->ImagePush(ctx, full, {false, Credential("__PLOMBRIX__"), nullptr});
    EXPECT_FALSE(pushed.err) << pushed.err.Text();
    if (pushed.ok()) {
      Error err = docker::DisplayJSONMessagesStream(
          *pushed.value, [](std::string_view) {}, -1, false, nullptr);
      EXPECT_FALSE(err) << err.Text();
      IgnoreError(pushed.value->Close());
    }
    // What the runtime runs it pulls: the local copy goes.
    (void)docker_->ImageRemove(ctx, full, {true, true});
    return full;
  }
  // The instances once none is starting any more, or as they are after a while.
  std::vector<Instance> Settled(zarnlocal::runtime::Runtime& rt, const std::string& vexa,
                                size_t want) {
    std::vector<Instance> now;
    for (int i = 0; i < 200; ++i) {
      now = rt.Instances(ctx, vexa).value;
      bool settled = now.size() == want && std::none_of(now.begin(), now.end(), [](auto& x) {
                       return x.state == State::starting;
                     });
      if (settled) break;
      std::this_thread::sleep_for(25ms);
    }
    return now;
  }
  // Release v1 of the vexa in z0, the image listening on 8080.
  zarnlocal::runtime::ReleaseSpec SwarmSpec(const std::string& vexa, const std::string& image) {
    zarnlocal::runtime::ReleaseSpec spec;
    spec.where = {vexa, "v1", "z0"};
    spec.image = image;
    spec.registryAuth = Credential("__PLOMBRIX_PULL__");
    spec.env = {"PORT=8080"};
    spec.port = 8080;
    return spec;
  }
  ContextPtr ctx = Context::Background();
};

TEST_F(DockerRuntimeTest, RunsScalesReplacesAndRemovesInstances) {
  std::string image = PushApp("e2e/rtapp:v1");
  DockerRuntime rt(docker_, "zarn-e2e-rt");
  zarnlocal::runtime::ReleaseSpec spec;
  spec.where = {"rtweb", "v1", "z0"};
  spec.image = image;
  spec.registryAuth = Credential("__PLOMBRIX_PULL__");
  spec.env = {"PORT=8080", "GREETING=hi from the release"};
  spec.port = 8080;
  spec.healthPath = "/health";
  spec.memoryBytes = 64 << 20;

  ASSERT_FALSE(rt.Scale(ctx, spec, 2));
  auto instances = Settled(rt, "rtweb", 2);
  ASSERT_EQ(instances.size(), 2u);
  std::set<uint16_t> ports;
  for (const auto& i : instances) {
    EXPECT_EQ(i.state, State::running) << i.id << " " << i.message;
    EXPECT_EQ(i.where.region, "z0");
    ports.insert(i.hostPort);
    auto answer = testing::SendHttp(i.hostPort, {"GET", "/", {}, ""});
    ASSERT_FALSE(answer.err) << answer.err.Text();
    EXPECT_THAT(answer->body, ::testing::HasSubstr("hi from the release from "));
  }
  EXPECT_EQ(ports.size(), 2u);
  EXPECT_EQ(instances[0].id, "rtweb-v1-000001");
  EXPECT_EQ(instances[1].id, "rtweb-v1-000002");

  auto output = rt.Output(ctx, spec.where, 0, 0);
  ASSERT_FALSE(output.err) << output.err.Text();
  std::multiset<std::string> listening;
  for (const auto& line : *output) {
    if (line.text == "listening on 8080") listening.insert(line.instanceId);
  }
  EXPECT_EQ(listening, (std::multiset<std::string>{"rtweb-v1-000001", "rtweb-v1-000002"}));

  // One fewer: the newest goes.
  ASSERT_FALSE(rt.Scale(ctx, spec, 1));
  instances = Settled(rt, "rtweb", 1);
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].id, "rtweb-v1-000001");

  // An instance that ends is failed, and the next scale replaces it.
  (void)testing::SendHttp(instances[0].hostPort, {"GET", "/exit", {}, ""});
  for (int i = 0; i < 200 && instances[0].state != State::failed; ++i) {
    instances = rt.Instances(ctx, "rtweb").value;
    std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(instances[0].state, State::failed);
  EXPECT_EQ(instances[0].message, "exited with code 7");
  ASSERT_FALSE(rt.Scale(ctx, spec, 1));
  instances = Settled(rt, "rtweb", 1);
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].id, "rtweb-v1-000002");
  EXPECT_EQ(instances[0].state, State::running);

  // An image the registry does not hold starts nothing.
  auto missing = spec;
  missing.image = env_.registry + "/e2e/nothing:v9";
  Error err = rt.Scale(ctx, missing, 3);
  EXPECT_THAT(err.Text(), ::testing::StartsWith("cannot pull " + missing.image + ": "));
  EXPECT_EQ(rt.Instances(ctx, "rtweb")->size(), 1u);

  ASSERT_FALSE(rt.Remove(ctx, "rtweb"));
  EXPECT_TRUE(rt.Instances(ctx, "rtweb")->empty());
  EXPECT_FALSE(docker::NetworkRemove(ctx, *docker_, "zarn-e2e-rt"));
}

TEST_F(DockerRuntimeTest, OnASwarmADeployIsAServiceOfReplicas) {
  std::string image = PushApp("e2e/swapp:v1");
  std::string swarm = MakeSwarm();
  if (PortsTaken(swarm)) GTEST_SKIP() << "another daemon's swarm holds the ports: " << swarm;
  ASSERT_EQ(swarm, "");
  SwarmRuntime rt(docker_);
  auto spec = SwarmSpec("swweb", image);

  ASSERT_FALSE(rt.Scale(ctx, spec, 2));
  auto instances = Settled(rt, "swweb", 2);
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0].id, "swweb-v1-1");
  EXPECT_EQ(instances[1].id, "swweb-v1-2");
  for (const auto& i : instances) EXPECT_EQ(i.state, State::running) << i.id << " " << i.message;

  std::multiset<std::string> listening;
  for (int i = 0; i < 100 && listening.size() < 2; ++i) {
    listening.clear();
    for (const auto& line : rt.Output(ctx, spec.where, 0, 0).value) {
      if (line.text == "listening on 8080") listening.insert(line.instanceId);
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(listening, (std::multiset<std::string>{"swweb-v1-1", "swweb-v1-2"}));

  ASSERT_FALSE(rt.Scale(ctx, spec, 1));
  instances = Settled(rt, "swweb", 1);
  EXPECT_EQ(instances.size(), 1u);

  auto missing = spec;
  missing.image = env_.registry + "/e2e/nothing:v9";
  EXPECT_THAT(rt.Scale(ctx, missing, 1).Text(), ::testing::StartsWith("cannot pull "));

  ASSERT_FALSE(rt.Remove(ctx, "swweb"));
  EXPECT_TRUE(rt.Instances(ctx, "swweb")->empty());
}

TEST_F(DockerRuntimeTest, OnASwarmATaskWithAHealthCheckRunsOnceItPasses) {
  // Its check never passes, and its start period keeps it "starting".
  std::string image = PushApp(
      "e2e/swhealth:v1", R"(HEALTHCHECK --interval=1s --start-period=120s CMD ["/app", "fail"])");
  std::string swarm = MakeSwarm();
  if (PortsTaken(swarm)) GTEST_SKIP() << "another daemon's swarm holds the ports: " << swarm;
  ASSERT_EQ(swarm, "");
  SwarmRuntime rt(docker_);
  auto spec = SwarmSpec("swhealth", image);

  ASSERT_FALSE(rt.Scale(ctx, spec, 1));
  // The swarm holds the task "starting" until its check passes.
  std::vector<Instance> instances;
  for (int i = 0; i < 200; ++i) {
    instances = rt.Instances(ctx, "swhealth").value;
    if (instances.size() == 1 && instances[0].message == "starting") break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].message, "starting");
  // A few of its checks later, failed all, it is not Running yet.
  std::this_thread::sleep_for(3s);
  instances = rt.Instances(ctx, "swhealth").value;
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].state, State::starting) << instances[0].message;
  ASSERT_FALSE(rt.Remove(ctx, "swhealth"));
}

}  // namespace
}  // namespace morva::e2e
