/*
 * Carries out the router's socket calls on non-blocking descriptors, so that a thread sleeps only
 * in poll, beside the stop descriptor. Reads and writes try the socket first and wait only when it
 * would block, then try again. Dial makes the connections to the apps' instances by the same wait.
 * Raising the stop signal closes the write end of a pipe whose read end these waits watch, which
 * wakes them all without a byte being sent.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "apps/socket.h"
#include "httpd/net.h"

namespace morva::apps {

namespace {

// Waits for events on fd, or for the stop descriptor to end.
Outcome Wait(int fd, short events, int stopFd, std::chrono::milliseconds limit) {
  pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  while (true) {
    int n = ::poll(p, 2, limit.count() < 0 ? -1 : static_cast<int>(limit.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Outcome::Failed;
    // Stop is looked at before the socket, so it wins when both are ready in one poll.
    if (p[1].revents != 0) return Outcome::Stopped;
    // An error or hang-up on fd counts as Done too: the caller's next call on the socket brings it
    // to light.
    return n == 0 ? Outcome::TimedOut : Outcome::Done;
  }
}

}  // namespace

StopSignal::StopSignal() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  readFd_ = fds[0];
  writeFd_.store(fds[1]);
}

StopSignal::~StopSignal() {
  Raise();
  if (readFd_ >= 0) ::close(readFd_);
}

// The read end sees the write end's close as a hang-up, in every poll
// that watches it, from now on.
void StopSignal::Raise() {
  // The exchange hands the descriptor to one caller alone, so raising again, as the destructor
  // does, closes nothing twice.
  int fd = writeFd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

// Shuts down without closing, so the number stays taken until the owning Stream closes it. The
// caller must make sure that fd is still open.
void EndConnection(int fd) {
  ::shutdown(fd, SHUT_RDWR);
}

Outcome WaitReadable(int fd, const StopSignal& stop, std::chrono::milliseconds limit) {
  return Wait(fd, POLLIN, stop.fd(), limit);
}

// A stream moved from holds -1, so the descriptor is closed once.
Stream::~Stream() {
  if (fd_ >= 0) ::close(fd_);
}

Outcome Stream::WaitFor(short events, std::chrono::milliseconds limit) const {
  return Wait(fd_, events, stopFd_, limit);
}

ReadResult Stream::Read(char* buffer, size_t size, std::chrono::milliseconds limit) {
  while (true) {
    httpd::net::IoResult r = httpd::net::Receive(fd_, buffer, size);
    switch (r.status) {
      case httpd::net::Io::Moved:
        return {Outcome::Done, r.bytes};
      case httpd::net::Io::End:
        return {Outcome::End};
      case httpd::net::Io::Failed:
        return {Outcome::Failed};
      case httpd::net::Io::WouldBlock:
        break;
    }
    if (Outcome w = WaitFor(POLLIN, limit); w != Outcome::Done) return {w};
  }
}

Outcome Stream::Write(std::string_view first, std::string_view second,
                      std::chrono::milliseconds limit) {
  while (!first.empty() || !second.empty()) {
    httpd::net::IoResult r = httpd::net::Send(fd_, first, second);
    if (r.status == httpd::net::Io::Failed) return Outcome::Failed;
    if (r.status == httpd::net::Io::WouldBlock) {
      if (Outcome w = WaitFor(POLLOUT, limit); w != Outcome::Done) return w;
      continue;
    }
    // One send may end inside either part: with 100 and 50 bytes to go and 120 taken, first is
    // emptied and second keeps 30.
    size_t fromFirst = std::min(r.bytes, first.size());
    first.remove_prefix(fromFirst);
    second.remove_prefix(r.bytes - fromFirst);
  }
  return Outcome::Done;
}

void Stream::ShutdownWrite() {
  httpd::net::ShutdownWrite(fd_);
}

std::string Stream::PeerAddress() const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  char text[INET6_ADDRSTRLEN] = "";
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "unknown";
  const void* where = a.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6&>(a).sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in&>(a).sin_addr);
  if (::inet_ntop(a.ss_family, where, text, sizeof text) == nullptr) return "unknown";
  return text;
}

Outcome Dial(uint16_t port, std::chrono::milliseconds limit, const StopSignal& stop, int& fd) {
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Outcome::Failed;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Outcome out = Outcome::Done;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Writable means only that the attempt is over; SO_ERROR tells how. A refused port can poll as
    // Done and still turn into Failed here, and Session::Connect then tries the next one.
    out = errno == EINPROGRESS ? Wait(fd, POLLOUT, stop.fd(), limit) : Outcome::Failed;
    int code = 0;
    socklen_t len = sizeof code;
    if (out == Outcome::Done &&
        (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &len) != 0 || code != 0)) {
      out = Outcome::Failed;
    }
  }
  if (out != Outcome::Done) {
    ::close(fd);
    fd = -1;
    return out;
  }
  // The router writes heads and pieces whole; nothing gains from merging them.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return out;
}

}  // namespace morva::apps
