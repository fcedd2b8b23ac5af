// Containers and networks through the real daemon: the app image of the
// tests run, reached at its published port, its output read back, found
// by its labels, stopped and removed.
#include "docker/containers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "e2e/docker/real_docker.h"

namespace morva::e2e {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class Containers : public RealDocker {
 protected:
  // The app as an image whose only file it is.
  void ImportApp(const std::string& name) {
    std::string dir = zarn_.dir() + "/app-image";
    std::string cmd = "mkdir -p " + dir + " && cp " + MORVA_TEST_APP + " " + dir +
                      "/app && tar -C " + dir + " -cf " + dir + ".tar app && docker -H " +
                      env_.host + " import -c 'CMD [\"/app\"]' " + dir + ".tar " + name +
                      " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Forget(name);
  }
  ContextPtr ctx = Context::Background();
};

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

}  // namespace
}  // namespace morva::e2e
