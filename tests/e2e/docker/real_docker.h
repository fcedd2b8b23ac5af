// The image tests against the Docker daemon and registry that
// scripts/docker_env.sh starts: images made for a test are removed after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "docker/client.h"
#include "e2e/docker/fixture.h"
#include "support/http_probe.h"

namespace morva::e2e {

class RealDocker : public ImageCommandTest {
 protected:
  void SetUp() override {
    env_ = DockerEnv::FromEnvironment();
    if (env_.host.empty()) {
      GTEST_SKIP() << "no Docker daemon for the image tests: scripts/docker_env.sh up could not "
                      "start one (run it to see why)";
    }
    StartController(RegistryForController(), TokenForController(), ControllerArgs());
    auto cli = docker::Client::New(env_.host, "v1.20", nullptr, {});
    ASSERT_FALSE(cli.err) << cli.err.Text();
    docker_ = cli.value;
  }
  virtual std::string TokenForController() { return env_.token; }
  // Where the controller's tokens send a push.
  virtual std::string RegistryForController() { return env_.registry; }
  // More flags of the controller's.
  virtual std::vector<std::string> ControllerArgs() { return {}; }

  // Makes the local image name from a tar of mb megabytes.
  void Import(const std::string& name, int mb = 0) {
    std::string cmd = std::string("bash ") + MORVA_DOCKER_ENV_SCRIPT + " image " + name + " " +
                      std::to_string(mb);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    made_.push_back(name);
  }
  std::vector<docker::ImageSummary> Local(const std::string& name) {
    auto images = docker_->ImageList(Context::Background(), {name, false});
    EXPECT_FALSE(images.err) << images.err.Text();
    return images.value;
  }
  void Forget(const std::string& name) { made_.push_back(name); }
  // Makes the daemon of the tests a swarm of one node the first time; it
  // stays one (containers run there as before). Empty when it is one,
  // else what docker said.
  std::string MakeSwarm() {
    // Also before the controller is started, which has no folder yet.
    std::string out = (std::filesystem::temp_directory_path() /
                       ("morva-swarm-init-" + std::to_string(::getpid()) + ".txt"))
                          .string();
    std::string cmd = "docker -H " + env_.host +
                      " info --format '{{.Swarm.LocalNodeState}}' | grep -qx active || docker -H " +
                      env_.host + " swarm init --advertise-addr 127.0.0.1 >" + out + " 2>&1";
    if (std::system(cmd.c_str()) == 0) return "";
    // A test beside this one may have made it a swarm meanwhile.
    std::string again =
        "docker -H " + env_.host + " info --format '{{.Swarm.LocalNodeState}}' | grep -qx active";
    if (std::system(again.c_str()) == 0) return "";
    std::ifstream in(out);
    std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    return said.empty() ? "docker swarm init failed" : said;
  }
  // A second daemon on the same machine cannot be a swarm beside the first
  // one: their swarms would share fixed ports.
  static bool PortsTaken(const std::string& said) {
    return said.find("address already in use") != std::string::npos;
  }
  // The tests' app as the image name, whose only file it is; change is
  // one more instruction of the image's ("HEALTHCHECK ...").
  void ImportApp(const std::string& name, const std::string& change = "") {
    std::string dir = zarn_.dir() + "/app-image";
    std::string cmd =
        "mkdir -p " + dir + " && cp " + MORVA_TEST_APP + " " + dir + "/app && tar -C " + dir +
        " -cf " + dir + ".tar app && docker -H " + env_.host + " import -c 'CMD [\"/app\"]' " +
        (change.empty() ? "" : "-c '" + change + "' ") + dir + ".tar " + name + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Forget(name);
  }
  void TearDown() override {
    for (const auto& name : made_) {
      (void)docker_->ImageRemove(Context::Background(), name, {true, true});
    }
    ImageCommandTest::TearDown();
  }
  // The tags the registry holds for a repository of Alice's.
  std::string RegistryTags(const std::string& repository) {
    int port = std::stoi(env_.registry.substr(env_.registry.find(':') + 1));
    std::string basic = Base64Encode(kStdEncoding, "__PLOMBRIX_PULL__:" + env_.token);
    testing::HttpRequest req;
    req.target = "/v2/" + repository + "/tags/list";
    req.headers = {{"Authorization", "Basic " + basic}};
    auto answer = testing::SendHttp(port, req);
    EXPECT_FALSE(answer.err) << answer.err.Text();
    return answer.value.body;
  }
  std::string ID(const std::string& name) {
    auto images = Local(name);
    EXPECT_EQ(images.size(), 1u) << name;
    return images.empty() ? "" : images[0].ID;
  }
  // Pushes arg, pulls nameTag back and checks that the registry got the
  // image id; through the daemon at host, by default the real one.
  void ExpectPushed(const std::string& arg, const std::string& nameTag, const std::string& id,
                    std::string host = "") {
    if (host.empty()) host = env_.host;
    std::string full = FullName(env_.registry, nameTag);
    Forget(full);
    RunResult push = Run({"push", arg}, host);
    ASSERT_EQ(push.status, 0) << arg << "\n" << push.out << push.err;
    RunResult pull = Run({"pull", nameTag}, host);
    ASSERT_EQ(pull.status, 0) << nameTag << "\n" << pull.out << pull.err;
    EXPECT_EQ(ID(full), id) << arg << " pushed another image";
  }
  std::string Repository(const std::string& name) {
    std::string full = FullName(env_.registry, name);
    return full.substr(env_.registry.size() + 1);
  }

  DockerEnv env_;
  std::shared_ptr<docker::Client> docker_;
  std::vector<std::string> made_;
};

}  // namespace morva::e2e
