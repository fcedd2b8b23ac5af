// What the image command tests share: a logged-in home folder, a local
// controller handing out registry tokens, and runs of the real binary.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e/docker/spawn.h"
#include "support/local_controller.h"

namespace morva::e2e {

// The daemon and registry of scripts/docker_env.sh, from the variables it
// exports; empty when it is not running.
struct DockerEnv {
  std::string host;      // DOCKER_HOST of the daemon
  std::string registry;  // 127.0.0.1:PORT
  std::string token;     // the registry password
  static DockerEnv FromEnvironment();
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  long peakKiB = 0;  // the largest resident set the run reached
};

class ImageCommandTest : public ::testing::Test {
 protected:
  // Starts the controller with the given registry settings and stores
  // Alice's keys in a fresh home folder.
  void StartController(const std::string& registry, const std::string& registryToken,
                       const std::vector<std::string>& extraArgs = {});
  void StartController(const testing::LocalControllerOptions& options);
  void TearDown() override;

  std::vector<std::string> Environment(const std::string& dockerHost) const;
  std::vector<std::string> Argv(const std::vector<std::string>& args) const;
  RunResult Run(const std::vector<std::string>& args, const std::string& dockerHost,
                std::chrono::seconds timeout = std::chrono::seconds(120));
  std::unique_ptr<Spawned> Start(const std::vector<std::string>& args,
                                 const std::string& dockerHost);
  // The registry-qualified name the controller hands out for name:tag.
  std::string FullName(const std::string& registry, const std::string& nameTag) const;

  testing::LocalController zarn_;
  std::string home_;
  std::vector<std::string> extraEnv_;  // "NAME=value", added to every run's environment
};

// "2006/01/02 15:04:05 " at the start of each error line.
inline constexpr char kStampPattern[] = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

}  // namespace morva::e2e
