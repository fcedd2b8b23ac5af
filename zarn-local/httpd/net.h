// The sockets of the HTTP server: a listening TCP socket, non-blocking
// reads and writes on its connections, and a poller that waits for any of
// them or for a wake-up from another thread. Every socket call of the
// server is in net_posix.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace morva::httpd::net {

struct Listener {
  int fd = -1;
  int port = 0;           // the one bound, also when 0 was asked for
  bool loopback = false;  // bound to a loopback address: reached from this machine only
};

// A non-blocking socket listening on address:port; port 0 picks a free one.
Result<Listener> Listen(const std::string& address, int port);

// Accept's answer when no connection is waiting, and when the process has
// no descriptor left for one (it stays queued until one is freed).
inline constexpr int kNoneWaiting = -1;
inline constexpr int kOutOfDescriptors = -2;
// A waiting connection as a non-blocking socket, or one of the values above.
int Accept(int listenFd);

enum class Io {
  Moved,       // some bytes went through
  WouldBlock,  // none now; wait for the poller
  End,         // the peer closed its side (reads only)
  Failed,      // the connection is broken
};

struct IoResult {
  Io status;
  size_t bytes = 0;
};

IoResult Receive(int fd, char* buffer, size_t size);
// Sends from first, then from second, in one call.
IoResult Send(int fd, std::string_view first, std::string_view second);
// Sends a FIN: the peer reads the end of what was sent, we may still read.
void ShutdownWrite(int fd);
void Close(int fd);

// A client's exchange over a fresh connection to host:port: the request
// sent whole, then everything the peer sends until it ends the connection,
// all within `limit`, and refused once the peer sends more than maxBytes.
Result<std::string> Exchange(const std::string& host, int port, std::string_view request,
                             std::chrono::milliseconds limit, size_t maxBytes);

// Raises the process's limit on open descriptors toward `wanted` as far as
// the system allows, and returns the limit then in force.
size_t RaiseDescriptorLimit(size_t wanted);
// How many descriptors the process has open.
size_t OpenDescriptors();

struct Event {
  uint64_t token;
  bool readable;
  bool writable;
  bool broken;  // an error or a hang-up: reading or writing will tell which
};

class Poller {
 public:
  static Result<std::unique_ptr<Poller>> Open();
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // Starts or changes the watch on fd; its events come back with token.
  Error Watch(int fd, uint64_t token, bool read, bool write);
  void Forget(int fd);
  // The events of up to `timeout` (negative: no limit). A Wake ends the
  // wait early with no event for it.
  const std::vector<Event>& Wait(std::chrono::milliseconds timeout);
  // Safe from any thread.
  void Wake();

 private:
  Poller(int pollFd, int wakeFd) : pollFd_(pollFd), wakeFd_(wakeFd) {}

  int pollFd_;
  int wakeFd_;
  std::vector<Event> events_;
};

}  // namespace morva::httpd::net
