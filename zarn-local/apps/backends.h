// The instances a request to a vexa goes to, in turn, as the platform's
// front door takes them: each request starts at the next one.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/options.h"

namespace morva::apps {

class Backends {
 public:
  explicit Backends(PortsOf portsOf) : portsOf_(std::move(portsOf)) {}

  // The ports of the vexa's running instances in the order to try them:
  // the one whose turn it is, then the others after it. Safe from any
  // thread.
  std::vector<uint16_t> InTurn(const std::string& vexa);

 private:
  PortsOf portsOf_;
  std::mutex mutex_;
  // Only vexas with running instances have a turn: names that clients
  // make up take no room.
  std::unordered_map<std::string, size_t> turns_;
};

}  // namespace morva::apps
