// Containers and networks through the real daemon: the app image of the
// tests run, reached at its published port, its output read back, found
// by its labels, stopped and removed.
#include "docker/containers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "docker/calls.h"
#include "docker/services.h"
#include "e2e/docker/real_docker.h"

namespace morva::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class Containers : public RealDocker {
 protected:
  ContextPtr ctx = Context::Background();
};

// Two programs that make the network at once may leave two of one name,
// on which the daemon then starts no container: every caller takes the one
// made first.
TEST_F(Containers, TwoNetworksOfOneNameAreOneToEveryCaller) {
  const std::string name = "zarn-e2e-twice";
  std::vector<std::string> made;
  for (int i = 0; i < 2; ++i) {
    auto answer = docker_->Do(
        ctx, docker::AtEveryVersion(docker::MakeCall(
                 "POST", "/networks/create", {},
                 R"({"Name":")" + name + R"(","Driver":"bridge","CheckDuplicate":false})")));
    if (answer.err) break;
    made.push_back(answer->substr(answer->find(":\"") + 2, 64));
  }
  auto removeAll = [&] {
    for (const auto& id : made) {
      IgnoreError(
          docker_->Do(ctx, docker::AtEveryVersion(docker::MakeCall("DELETE", "/networks/" + id)))
              .err);
    }
  };
  if (made.size() < 2) {
    removeAll();
    GTEST_SKIP() << "this daemon refuses a second network of one name";
  }
  auto first = docker::EnsureNetwork(ctx, *docker_, name, {});
  auto second = docker::EnsureNetwork(ctx, *docker_, name, {});
  removeAll();
  ASSERT_FALSE(first.err) << first.err.Text();
  EXPECT_EQ(*first, made[0]);
  EXPECT_EQ(second.value, *first);
}

TEST_F(Containers, RunTheAppAndReadWhatItWrote) {
  ImportApp("e2e/app:v1");
  auto network = docker::EnsureNetwork(ctx, *docker_, "zarn-e2e", {{"zarn.test", "1"}});
  ASSERT_FALSE(network.err) << network.err.Text();
  EXPECT_EQ(docker::EnsureNetwork(ctx, *docker_, "zarn-e2e", {}).value, *network) << "made once";

  docker::ContainerSpec spec{.name = "zarn-e2e-web-1",
                             .image = "e2e/app:v1",
                             .cmd = {},
                             .env = {"PORT=8080", "GREETING=hi there"},
                             .labels = {{"zarn.vexa", "web"}, {"zarn.instance", "web-1"}},
                             .network = "zarn-e2e",
                             .publishedPort = 8080,
                             .nanoCPUs = 500'000'000,
                             .memoryBytes = 64 << 20};
  auto id = docker::ContainerCreate(ctx, *docker_, spec);
  ASSERT_FALSE(id.err) << id.err.Text();
  ASSERT_FALSE(docker::ContainerStart(ctx, *docker_, *id));

  docker::ContainerState state;
  for (int i = 0; i < 100 && state.hostPort == 0; ++i) {
    state = docker::ContainerInspect(ctx, *docker_, *id, 8080).value;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(state.running);
  ASSERT_NE(state.hostPort, 0);
  Result<testing::HttpAnswer> answer = Error();
  for (int i = 0; i < 100; ++i) {
    answer = testing::SendHttp(state.hostPort, {"GET", "/hello", {}, ""});
    if (answer.ok()) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(answer.err) << answer.err.Text();
  EXPECT_THAT(answer->body, HasSubstr("hi there from "));

  auto listed = docker::ContainerList(ctx, *docker_, {{"zarn.vexa", "web"}, {"zarn.instance", ""}});
  ASSERT_FALSE(listed.err) << listed.err.Text();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).ID, *id);
  EXPECT_EQ(listed->at(0).State, "running");
  EXPECT_EQ(listed->at(0).Labels.at("zarn.instance"), "web-1");
  EXPECT_TRUE(docker::ContainerList(ctx, *docker_, {{"zarn.vexa", "other"}})->empty());

  auto output = docker::ContainerOutput(ctx, *docker_, *id, 0, 0, 1 << 20);
  ASSERT_FALSE(output.err) << output.err.Text();
  std::vector<std::string> lines;
  for (const auto& line : *output) lines.push_back(line.stream + " " + line.text);
  EXPECT_THAT(lines, ::testing::IsSupersetOf({"stdout listening on 8080", "stderr ready",
                                              "stdout answered GET /hello HTTP/1.1"}));
  for (const auto& line : *output) EXPECT_THAT(line.time, ::testing::StartsWith("20")) << line.text;

  // An app that ends: its code is what it exited with.
  (void)testing::SendHttp(state.hostPort, {"GET", "/exit", {}, ""});
  for (int i = 0; i < 100 && state.running; ++i) {
    state = docker::ContainerInspect(ctx, *docker_, *id, 8080).value;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(state.running);
  EXPECT_EQ(state.exitCode, 7);
  EXPECT_FALSE(docker::ContainerStop(ctx, *docker_, *id, 1)) << "a stopped one is no error";
  EXPECT_FALSE(docker::ContainerRemove(ctx, *docker_, *id, true));
  EXPECT_TRUE(docker::ContainerList(ctx, *docker_, {{"zarn.vexa", "web"}})->empty());
  EXPECT_FALSE(docker::NetworkRemove(ctx, *docker_, "zarn-e2e"));
}

TEST_F(Containers, ASwarmRunsTheAppAsAServiceOfReplicas) {
  ImportApp("e2e/swarm-app:v1");
  std::string swarm = MakeSwarm();
  if (PortsTaken(swarm)) GTEST_SKIP() << "another daemon's swarm holds the ports: " << swarm;
  ASSERT_EQ(swarm, "");
  ASSERT_TRUE(docker::IsSwarmManager(ctx, *docker_).value);

  docker::ServiceSpec spec{.name = "zarn-e2e-svc",
                           .image = "e2e/swarm-app:v1",
                           .env = {"PORT=8080", "GREETING=swarmed"},
                           .labels = {{"zarn.vexa", "svc"}},
                           .replicas = 2,
                           .constraints = {},
                           .network = "",
                           .targetPort = 0,
                           .nanoCPUs = 0,
                           .memoryBytes = 0};
  auto id = docker::ServiceCreate(ctx, *docker_, spec, "");
  ASSERT_FALSE(id.err) << id.err.Text();
  auto running = [&](size_t want) {
    for (int i = 0; i < 300; ++i) {
      auto tasks = docker::ServiceTasks(ctx, *docker_, spec.name);
      size_t n = 0;
      for (const auto& t : tasks.value) n += t.State == "running" && t.DesiredState == "running";
      if (n == want) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  EXPECT_TRUE(running(2));

  auto listed = docker::ServiceList(ctx, *docker_, {{"zarn.vexa", "svc"}});
  ASSERT_FALSE(listed.err) << listed.err.Text();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).Replicas, 2u);

  std::vector<docker::OutputLine> output;
  for (int i = 0; i < 100 && output.size() < 4; ++i) {
    output = docker::ServiceOutput(ctx, *docker_, *id, 0, 0, 1 << 20).value;
    std::this_thread::sleep_for(50ms);
  }
  size_t listening = 0;
  for (const auto& line : output)
    listening += line.text.find("listening on 8080") != std::string::npos;
  EXPECT_EQ(listening, 2u);

  spec.replicas = 1;
  ASSERT_FALSE(docker::ServiceUpdate(ctx, *docker_, *id, listed->at(0).Version, spec, ""));
  EXPECT_TRUE(running(1));
  ASSERT_FALSE(docker::ServiceRemove(ctx, *docker_, *id));
  EXPECT_TRUE(docker::ServiceList(ctx, *docker_, {{"zarn.vexa", "svc"}})->empty());
}

}  // namespace
}  // namespace morva::e2e
