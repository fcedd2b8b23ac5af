// A stand-in for a Docker Engine of a later release, in front of the real
// daemon of the image tests: it refuses API versions below its floor (and
// above its newest) with the engine's own answers, advertises its range in
// "/_ping", "/version" and every answer's Api-Version header, and hands
// requests at versions newer than the daemon serves to the daemon at the
// daemon's newest. Each connection carries one exchange.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "docker/api_version.h"
#include "support/loopback_server.h"

namespace morva::e2e {

class EngineProxy {
 public:
  struct Range {
    docker::APIVersion floor;   // the oldest version served
    docker::APIVersion newest;  // the newest version advertised
  };

  // Listens on the Unix socket listenPath and forwards to the daemon at the
  // socket daemonPath, which serves versions up to daemonNewest.
  EngineProxy(std::string listenPath, std::string daemonPath, docker::APIVersion daemonNewest,
              Range range);
  ~EngineProxy();
  EngineProxy(const EngineProxy&) = delete;
  EngineProxy& operator=(const EngineProxy&) = delete;

  bool ok() const { return server_.ok(); }
  std::string host() const { return "unix://" + path_; }
  // The method and target of every request, as the client sent them.
  std::vector<std::string> Seen();

 private:
  void serve(int client);
  void forward(int client, const std::string& head, const std::string& rest);

  std::string path_;
  std::string daemonPath_;
  docker::APIVersion daemonNewest_;
  Range range_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<std::string> seen_;
  testing::LoopbackServer server_;  // last: stopped before what it serves with
};

}  // namespace morva::e2e
