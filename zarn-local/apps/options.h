// What the app router is given: its bounds and time limits, and where it
// learns the ports of a vexa's running instances.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "httpd/request.h"

namespace morva::apps {

// The host ports on 127.0.0.1 of the running instances of a vexa; called
// from the router's threads at once.
using PortsOf = std::function<std::vector<uint16_t>(const std::string& vexa)>;

struct AppRouterOptions {
  // A body goes on as it comes, so its size is the app's to judge.
  httpd::RequestLimits request = {
      8192, 64 << 10, ~size_t{0}, {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}};
  // An app's answer head: one line, and all of it.
  size_t maxAnswerLine = 8192;
  size_t maxAnswerHead = 64 << 10;
  // What one read takes from a connection, on either side.
  size_t readSize = 64 << 10;
  // A client's request head must come within readTimeout of its first
  // byte, which must come within idleTimeout; each wait for more of its
  // body, or for it to take more of the answer, is bounded by readTimeout.
  std::chrono::milliseconds readTimeout{10000};
  std::chrono::milliseconds idleTimeout{5000};
  // An instance must take the connection within connectTimeout; each wait
  // for it to take the request or send more of its answer is bounded by
  // appTimeout.
  std::chrono::milliseconds connectTimeout{2000};
  std::chrono::milliseconds appTimeout{60000};
  // Connections served at once, each on a thread of its own. Beyond it a
  // new one takes the place of the one waiting longest for a request, or
  // waits to be accepted while every one is busy.
  size_t maxConnections = 256;
};

}  // namespace morva::apps
