#include "apps/router.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "apps/backends.h"
#include "apps/session.h"
#include "apps/socket.h"
#include "httpd/net.h"

namespace morva::apps {

namespace {

// How long the router waits before it accepts again when the process has
// no descriptor left for a connection.
constexpr std::chrono::milliseconds kDescriptorPause{100};

}  // namespace

struct AppRouter::Impl {
  AppRouterOptions options;
  Backends backends;
  StopSignal stop;
  int listenFd = -1;
  std::thread acceptor;
  std::mutex mutex;
  std::condition_variable changed;
  size_t serving = 0;
  bool stopping = false;

  Impl(AppRouterOptions o, PortsOf portsOf) : options(std::move(o)), backends(std::move(portsOf)) {}

  // Waits for room for one more connection; false once stopping.
  bool Room() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stopping || serving < options.maxConnections; });
    return !stopping;
  }

  void AcceptLoop() {
    while (Room()) {
      if (WaitReadable(listenFd, stop, std::chrono::milliseconds(-1)) != Outcome::Done) return;
      int fd = httpd::net::Accept(listenFd);
      if (fd == httpd::net::kOutOfDescriptors) {
        if (WaitReadable(stop.fd(), stop, kDescriptorPause) == Outcome::Stopped) return;
        continue;
      }
      if (fd < 0) continue;
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++serving;
      }
      if (!Spawn(fd)) httpd::net::Close(fd);
    }
  }

  // The connection's thread; false when none can be had.
  bool Spawn(int fd) {
    try {
      std::thread([this, fd] { Serve(fd); }).detach();
      return true;
    } catch (const std::system_error&) {
      std::lock_guard<std::mutex> lock(mutex);
      --serving;
      changed.notify_all();
      return false;
    }
  }

  void Serve(int fd) {
    Session(Stream(fd, stop), options, backends, stop).Run();
    std::lock_guard<std::mutex> lock(mutex);
    --serving;
    changed.notify_all();
  }
};

AppRouter::AppRouter(AppRouterOptions options, PortsOf portsOf)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(portsOf))) {}

AppRouter::~AppRouter() {
  Stop();
  if (impl_->listenFd >= 0) httpd::net::Close(impl_->listenFd);
}

Result<int> AppRouter::Bind(const std::string& address, int port) {
  if (!impl_->stop.ok()) return NewError("no pipe for the router's threads");
  auto listener = httpd::net::Listen(address, port);
  if (listener.err) return listener.err;
  impl_->listenFd = listener.value.fd;
  return listener.value.port;
}

void AppRouter::Start() {
  if (impl_->listenFd < 0 || impl_->acceptor.joinable()) return;
  impl_->acceptor = std::thread([this] { impl_->AcceptLoop(); });
}

void AppRouter::Stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->stop.Raise();
  if (impl_->acceptor.joinable() && impl_->acceptor.get_id() != std::this_thread::get_id()) {
    impl_->acceptor.join();
  }
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->changed.wait(lock, [&] { return impl_->serving == 0; });
}

}  // namespace morva::apps
