#include "apps/router.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "apps/backends.h"
#include "apps/session.h"
#include "apps/socket.h"
#include "httpd/net.h"

namespace morva::apps {

namespace {

// How long the router waits before it accepts again when the process has
// no descriptor left for a connection, or before it looks again for a
// connection to give way when none could.
constexpr std::chrono::milliseconds kPause{100};

// A connection being served: its client's socket, and since when it waits
// for a request (0 while one is served).
struct Slot {
  int fd;
  WaitingSince waiting{0};
};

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
  std::unordered_set<Slot*> slots;
  bool stopping = false;

  Impl(AppRouterOptions o, PortsOf portsOf) : options(std::move(o)), backends(std::move(portsOf)) {}

  // Room for the connection that waits to be accepted: at the limit the
  // one that has waited longest for a request (idle, or with its head not
  // all come) gives way, so that connections holding their place with
  // nothing to ask cannot keep others out. False once stopping.
  bool Room() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping && serving >= options.maxConnections) {
      if (GiveWay()) {
        changed.wait(lock, [&] { return stopping || serving < options.maxConnections; });
      } else {
        changed.wait_for(lock, kPause);
      }
    }
    return !stopping;
  }

  // Ends the connection waiting longest for a request; with the mutex
  // held, so that its socket is still its own.
  bool GiveWay() {
    Slot* longest = nullptr;
    int64_t since = 0;
    for (Slot* slot : slots) {
      int64_t s = slot->waiting.load();
      if (s != 0 && (!longest || s < since)) longest = slot, since = s;
    }
    if (!longest) return false;
    longest->waiting = 0;
    EndConnection(longest->fd);
    return true;
  }

  void AcceptLoop() {
    while (WaitReadable(listenFd, stop, std::chrono::milliseconds(-1)) == Outcome::Done && Room()) {
      int fd = httpd::net::Accept(listenFd);
      if (fd == httpd::net::kOutOfDescriptors) {
        if (WaitReadable(stop.fd(), stop, kPause) == Outcome::Stopped) return;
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
    Slot slot{fd};
    {
      std::lock_guard<std::mutex> lock(mutex);
      slots.insert(&slot);
    }
    {
      Session session(Stream(fd, stop), options, backends, stop, slot.waiting);
      session.Run();
      // Out of reach of GiveWay before the socket closes with the session.
      std::lock_guard<std::mutex> lock(mutex);
      slots.erase(&slot);
    }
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
