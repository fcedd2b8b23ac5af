// The HTTP side: every request is journaled, authenticated, routed and
// answered with "X-Reqid" and "X-Log" headers, errors in the controller's
// JSON shape.
#pragma once

#include <memory>
#include <string>

#include "journal.h"
#include "service.h"

namespace morva::zarnlocal {

class ControllerServer {
 public:
  explicit ControllerServer(Service& svc);
  ~ControllerServer();
  ControllerServer(const ControllerServer&) = delete;
  ControllerServer& operator=(const ControllerServer&) = delete;

  // Binds the listening socket (and opens the journal); returns the port.
  Result<int> Bind();
  // Serves until Stop; returns at once when Bind failed.
  void Run();
  // Safe from any thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// 16 characters of URL-safe base64 over the process id and the time.
std::string NewRequestId();

}  // namespace morva::zarnlocal
