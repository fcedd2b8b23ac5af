// The controller served over HTTP: the listening socket, the connections,
// and the controller that answers their requests.
#pragma once

#include <memory>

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
  // Whether the bound address is reached only from this machine.
  bool loopbackOnly() const;
  // Serves until Stop; returns at once when Bind failed.
  void Run();
  // Safe from any thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morva::zarnlocal
