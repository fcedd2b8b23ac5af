#include "apps/backends.h"

#include <algorithm>

namespace morva::apps {

namespace {

// Past this the turns start over; vexas come and go over a long run.
constexpr size_t kMaxTurns = 4096;

}  // namespace

std::vector<uint16_t> Backends::InTurn(const std::string& vexa) {
  std::vector<uint16_t> ports = portsOf_(vexa);
  if (ports.empty()) return ports;
  size_t turn = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (turns_.size() >= kMaxTurns && !turns_.count(vexa)) turns_.clear();
    turn = turns_[vexa]++;
  }
  std::rotate(ports.begin(), ports.begin() + static_cast<long>(turn % ports.size()), ports.end());
  return ports;
}

}  // namespace morva::apps
