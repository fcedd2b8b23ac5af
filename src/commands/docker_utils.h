// What push and pull share: reaching the Docker daemon and checking it,
// image naming, tagging a local image with its registry name, and the
// registry credential handed to the daemon.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/output_stream.h"
#include "docker/client.h"

namespace morva::commands {

inline constexpr char kDockerDefaultHost[] = "unix:///var/run/docker.sock";
inline constexpr char kDockerAPIVersion[] = "v1.20";
inline constexpr char kDockerUserAgent[] = "engine-api-cli-1.0";
// The limit of the version query and of the local image listing.
inline constexpr std::chrono::seconds kDockerQueryTimeout{5};

// Actions run in the reverse order of their registration when the stack
// goes out of scope, on every way out of a command.
class cleanupStack {
 public:
  cleanupStack() = default;
  cleanupStack(const cleanupStack&) = delete;
  cleanupStack& operator=(const cleanupStack&) = delete;
  ~cleanupStack();
  void Push(std::function<void()> action) { actions_.push_back(std::move(action)); }

 private:
  std::vector<std::function<void()>> actions_;
};

// Turns the first interrupt or termination signal into cancel(), from a
// background task that ends once ctx is done. Later signals are queued and
// ignored, so none ends the process.
class interruptWatcher {
 public:
  interruptWatcher(ContextPtr ctx, CancelFunc cancel);
  interruptWatcher(const interruptWatcher&) = delete;
  interruptWatcher& operator=(const interruptWatcher&) = delete;
  // Cancels (a no-op when already cancelled) and waits for the task.
  ~interruptWatcher();

 private:
  CancelFunc cancel_;
  std::thread task_;
};

// A client for DOCKER_HOST, or the daemon of the Docker CLI's current
// context, or the default socket. It speaks v1.20, moving to a version
// the daemon serves when it refuses that one, or the version
// DOCKER_API_VERSION fixes. With MORVACTL_DEBUG=api its exchanges are
// traced on trace under reqId, the request id of the command
// (commands/api_trace.h). getenv reads the variables.
using EnvLookup = std::function<std::string(const std::string& name)>;
Result<std::shared_ptr<docker::Client>> obtainDockerCli(const EnvLookup& getenv,
                                                        const std::shared_ptr<OutputStream>& trace,
                                                        const std::string& reqId);

// Makes the Docker client of a command whose request id is reqId;
// obtainDockerCli for the process's daemon.
using dockerClientMaker =
    std::function<Result<std::shared_ptr<docker::Client>>(const std::string& reqId)>;

// The client make gives, then the daemon's version under a 5-second
// deadline (released through cleanups) and checkDockerDaemonVersion.
Result<std::shared_ptr<docker::Client>> checkDockerDaemon(const ContextPtr& ctx,
                                                          cleanupStack& cleanups,
                                                          const dockerClientMaker& make);

// Rejects daemons older than 1.12.
Error checkDockerDaemonVersion(std::string_view version);

// The part after the last "/", tag included.
std::string stripImageName(std::string_view name);

// Whether name is a short local image id: exactly 12 digits or lower-case
// ASCII letters.
bool isDockerImageID(std::string_view name);

// Finds the local image imageName names (an id, or a name looked up with
// ":latest" when it has no tag) and gives it the name imageFullName.
Error tagDockerImage(const ContextPtr& ctx, docker::Client& cli, std::string_view imageName,
                     std::string_view imageFullName);

// The daemon's inspection of the image name names, under the 5-second
// limit of the daemon's queries.
Result<docker::ImageInspect> inspectDockerImage(const ContextPtr& ctx, docker::Client& cli,
                                                std::string_view name);

// The registry credential of a push or pull, as the daemon reads it.
std::string genDockerAuth(std::string_view token, std::string_view serverAddress);
std::string genDockerAuthForPull(std::string_view token, std::string_view serverAddress);

// Removes the registry name a push gave the local image; when that fails,
// tells the user on warnings (standard error) how to remove it by hand.
void removeTaggedDockerImage(const ContextPtr& ctx, docker::Client& cli,
                             const std::string& imageFullName, OutputStream& warnings);

// Draws a push or pull progress stream on out (standard output), always
// with the terminal's cursor movements.
Error renderDockerProgress(http::Body& stream, OutputStream& out);

// The re-authentication callback: an empty credential, no error.
Result<std::string> dockerPrivilegeFunc();

}  // namespace morva::commands
