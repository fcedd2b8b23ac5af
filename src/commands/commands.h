// The commands of the tool, each built by a function from what it needs.
// The builder returns the command with its flags' values owned by it; the
// root composes them (root.cpp).
#pragma once

#include <functional>
#include <memory>

#include "base/error.h"
#include "cli/command.h"
#include "commands/docker_utils.h"
#include "commands/logger.h"
#include "session/client.h"
#include "session/invocation.h"

namespace morva::commands {

// What the commands are built with: how they reach the controller and the
// Docker daemon, where they write, and the invocation they serve. The
// process's factory assembles the real clients, the controller's for the
// endpoint the root's flags choose (session/client.h), over the console; a test
// gives clients, buffers and an invocation of its own.
struct Factory {
  using ClientMaker = std::function<Result<ReqClient>()>;
  // The client of one command (obtainReqClient).
  ClientMaker Client;
  // The same with the stored keys whatever the environment holds, for login.
  ClientMaker StoredKeysClient;
  // The client for completion at TAB time: an error instead of a stopped
  // process when the host configuration file is unusable.
  ClientMaker QuietClient;
  // The Docker client of push and pull (obtainDockerCli).
  dockerClientMaker DockerClient;
  // Normal output, and the diagnostics beside it (warnings, progress,
  // traces). A failed write stays with its stream and fails the command.
  std::shared_ptr<OutputStream> Out;
  std::shared_ptr<OutputStream> Err;
  Invocation invocation;

  // The printer of the command's normal output.
  ConsoleLogger logger() const { return ConsoleLogger(*Out); }
  std::string cmdName() const { return invocation.cmdName(); }
};

// The factory over the process's real controller for root's flags, its
// console and its invocation.
Factory processFactory(const std::shared_ptr<const RootOptions>& root, Invocation invocation);

// Builds the factory of the commands from the root's flags, once they are
// declared.
using FactoryOf = std::function<Factory(const std::shared_ptr<const RootOptions>& root)>;

// The root command with every command below it; its help and usage are
// written to the factory's output.
std::unique_ptr<cli::Command> rootCmd(const FactoryOf& factoryOf);

// Login.
std::unique_ptr<cli::Command> loginCmd(const Factory& f);
std::unique_ptr<cli::Command> logoutCmd(const Factory& f);
// Essential.
std::unique_ptr<cli::Command> deployCmd(const Factory& f);
std::unique_ptr<cli::Command> listCmd(const Factory& f);
std::unique_ptr<cli::Command> listImageCmd(const Factory& f);
std::unique_ptr<cli::Command> pushImageCmd(const Factory& f);
std::unique_ptr<cli::Command> registerCmd(const Factory& f);
std::unique_ptr<cli::Command> releaseCmd(const Factory& f);
// Other.
std::unique_ptr<cli::Command> applyCmd(const Factory& f);
std::unique_ptr<cli::Command> attachCmd(const Factory& f);
std::unique_ptr<cli::Command> flavorsCmd(const Factory& f);
std::unique_ptr<cli::Command> instanceCmd(const Factory& f);
std::unique_ptr<cli::Command> logCmd(const Factory& f);
std::unique_ptr<cli::Command> pullImageCmd(const Factory& f);
std::unique_ptr<cli::Command> regionCmd(const Factory& f);
std::unique_ptr<cli::Command> unApplyCmd(const Factory& f);
std::unique_ptr<cli::Command> unRegisterCmd(const Factory& f);
// Hidden: for shells that complete the command line.
std::unique_ptr<cli::Command> completionCmd(const Factory& f);
std::unique_ptr<cli::Command> completeCmd(const Factory& f);

}  // namespace morva::commands
