#include "runtimes.h"

#include <chrono>

#include "docker/cli_settings.h"
#include "docker/client.h"
#include "docker/services.h"
#include "platform/env.h"
#include "runtime/docker_runtime.h"
#include "runtime/swarm_runtime.h"

namespace morva::zarnlocal {

namespace {

constexpr char kLocalSocket[] = "unix:///var/run/docker.sock";
// The version first spoken: the oldest the daemon client knows, until the
// daemon says it serves only newer ones.
constexpr char kFirstVersion[] = "v1.20";
// The bridge network of the docker runtime's containers.
constexpr char kNetwork[] = "zarn-local";
constexpr auto kFirstAnswer = std::chrono::seconds(5);

Result<std::string> DaemonHostOf(const Options& opts) {
  if (!opts.dockerHost.empty()) return opts.dockerHost;
  docker::EnvLookup env = [](const std::string& name) { return platform::Getenv(name); };
  return docker::DaemonHost(env, kLocalSocket);
}

Result<std::shared_ptr<docker::Client>> Connect(const std::string& host) {
  docker::EnvLookup env = [](const std::string& name) { return platform::Getenv(name); };
  auto pinned = docker::PinnedAPIVersion(env);
  if (pinned.err) return pinned.err;
  std::string version = *pinned ? (*pinned)->String() : kFirstVersion;
  auto choice = *pinned ? docker::VersionChoice::kFixed : docker::VersionChoice::kNegotiate;
  return docker::Client::New(host, version, nullptr, {}, choice);
}

std::unique_ptr<runtime::Runtime> RuntimeOver(const Options& opts,
                                              std::shared_ptr<docker::Client> daemon) {
  if (opts.runtime == "swarm") return std::make_unique<runtime::SwarmRuntime>(std::move(daemon));
  return std::make_unique<runtime::DockerRuntime>(std::move(daemon), kNetwork);
}

}  // namespace

Result<std::unique_ptr<Supervisor>> MakeSupervisor(Store& store, const Options& opts) {
  if (opts.runtime == "records") return std::unique_ptr<Supervisor>();
  auto host = DaemonHostOf(opts);
  if (host.err) return NewError("--runtime " + opts.runtime + ": " + host.err.Text());
  auto runner = Connect(*host), reader = Connect(*host);
  if (runner.err) return NewError("--docker-host: " + runner.err.Text());
  if (reader.err) return NewError("--docker-host: " + reader.err.Text());
  auto [ctx, release] = Context::WithTimeout(Context::Background(), kFirstAnswer);
  auto version = (*runner)->ServerVersion(ctx);
  release();
  if (version.err) {
    return NewError("--runtime " + opts.runtime + ": the Docker daemon at " + *host +
                    " does not answer: " + version.err.Text());
  }
  if (opts.runtime == "swarm") {
    auto [askCtx, done] = Context::WithTimeout(Context::Background(), kFirstAnswer);
    auto manager = docker::IsSwarmManager(askCtx, **runner);
    done();
    if (manager.err) return NewError("--runtime swarm: " + manager.err.Text());
    if (!*manager) {
      return NewError("--runtime swarm: the Docker daemon at " + *host +
                      " is not a swarm manager (`docker swarm init` makes it one)");
    }
  }
  return std::make_unique<Supervisor>(store, opts, RuntimeOver(opts, *runner),
                                      RuntimeOver(opts, *reader));
}

}  // namespace morva::zarnlocal
