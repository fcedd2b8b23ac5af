// The app router: serves the deployed apps on a port of their own, as the
// platform's front door does. A request for "<vexa>.localhost[:port]" goes
// to a running instance of that vexa, in turn; with none it gets 503, and
// 502 (504 after its time limit) when the instance fails it. Each
// connection is served on a thread of its own, apart from whatever else
// the process runs.
#pragma once

#include <memory>
#include <string>

#include "apps/options.h"
#include "base/error.h"

namespace morva::apps {

class AppRouter {
 public:
  AppRouter(AppRouterOptions options, PortsOf portsOf);
  // Stops first.
  ~AppRouter();
  AppRouter(const AppRouter&) = delete;
  AppRouter& operator=(const AppRouter&) = delete;

  // Listens on address:port (0 picks a free port); returns the port.
  Result<int> Bind(const std::string& address, int port);
  // Serves on threads of its own until Stop; nothing when Bind failed.
  void Start();
  // Ends every connection and waits for their threads; safe from any
  // thread, also before Start.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morva::apps
