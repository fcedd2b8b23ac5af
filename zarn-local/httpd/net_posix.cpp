#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "httpd/net.h"

namespace morva::httpd::net {

namespace {

constexpr int kBacklog = 1024;
// The token of the wake-up descriptor; connections never get it.
constexpr uint64_t kWakeToken = ~uint64_t{0};

std::string SystemText(int code) {
  return std::strerror(code);
}

bool IsLoopback(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    return ntohl(reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr) >> 24 == 127;
  }
  if (a.ss_family != AF_INET6) return false;
  const in6_addr& six = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
  // ::ffff:127.x.y.z is IPv4's loopback as well.
  return IN6_IS_ADDR_LOOPBACK(&six) || (IN6_IS_ADDR_V4MAPPED(&six) && six.s6_addr[12] == 127);
}

// One address of the list getaddrinfo gave: a socket bound and listening.
Result<Listener> ListenOn(const addrinfo& ai) {
  int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) return NewError("socket: " + SystemText(errno));
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, ai.ai_addr, ai.ai_addrlen) != 0 || ::listen(fd, kBacklog) != 0) {
    int code = errno;
    ::close(fd);
    return NewError(SystemText(code));
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  int port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
  return Listener{fd, port, IsLoopback(bound)};
}

}  // namespace

Result<Listener> Listen(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints,
                             &list)) {
    return NewError(::gai_strerror(rc));
  }
  Result<Listener> out = NewError("no address to listen on");
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    out = ListenOn(*ai);
    if (!out.err) break;
  }
  ::freeaddrinfo(list);
  return out;
}

int Accept(int listenFd) {
  while (true) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      // Answers go out in whole writes; nothing gains from waiting to merge them.
      int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      return kOutOfDescriptors;
    }
    return kNoneWaiting;
  }
}

IoResult Receive(int fd, char* buffer, size_t size) {
  while (true) {
    ssize_t n = ::recv(fd, buffer, size, 0);
    if (n > 0) return {Io::Moved, static_cast<size_t>(n)};
    if (n == 0) return {Io::End};
    if (errno == EINTR) continue;
    return {errno == EAGAIN || errno == EWOULDBLOCK ? Io::WouldBlock : Io::Failed};
  }
}

IoResult Send(int fd, std::string_view first, std::string_view second) {
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                    {const_cast<char*>(second.data()), second.size()}};
  msghdr msg{};
  msg.msg_iov = first.empty() ? parts + 1 : parts;
  msg.msg_iovlen = first.empty() ? 1 : 2;
  while (true) {
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n >= 0) return {Io::Moved, static_cast<size_t>(n)};
    if (errno == EINTR) continue;
    return {errno == EAGAIN || errno == EWOULDBLOCK ? Io::WouldBlock : Io::Failed};
  }
}

void ShutdownWrite(int fd) {
  ::shutdown(fd, SHUT_WR);
}

void Close(int fd) {
  ::close(fd);
}

namespace {

// Waits for the socket to be ready for `events` until the deadline.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}

Result<std::string> ExchangeOn(int fd, const addrinfo& ai, std::string_view request,
                               std::chrono::steady_clock::time_point deadline, size_t maxBytes) {
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0 && errno != EINPROGRESS) {
    return NewError("connect: " + SystemText(errno));
  }
  if (!WaitFor(fd, POLLOUT, deadline)) return NewError("connect: timed out");
  int code = 0;
  socklen_t len = sizeof code;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &len);
  if (code != 0) return NewError("connect: " + SystemText(code));
  while (!request.empty()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return NewError("send: timed out");
    ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return NewError("send: " + SystemText(errno));
    request.remove_prefix(static_cast<size_t>(n));
  }
  std::string answer;
  char buf[16 << 10];
  while (true) {
    if (!WaitFor(fd, POLLIN, deadline)) return NewError("receive: timed out");
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0) return answer;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return NewError("receive: " + SystemText(errno));
    answer.append(buf, static_cast<size_t>(n));
    if (answer.size() > maxBytes) {
      return NewError("receive: more than " + std::to_string(maxBytes) + " bytes");
    }
  }
}

}  // namespace

Result<std::string> Exchange(const std::string& host, int port, std::string_view request,
                             std::chrono::milliseconds limit, size_t maxBytes) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list)) {
    return NewError(::gai_strerror(rc));
  }
  Result<std::string> out = NewError("no address for " + host);
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    out = ExchangeOn(fd, *ai, request, deadline, maxBytes);
    ::close(fd);
    if (!out.err) break;
  }
  ::freeaddrinfo(list);
  return out;
}

size_t RaiseDescriptorLimit(size_t wanted) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  if (lim.rlim_cur < wanted && lim.rlim_cur != RLIM_INFINITY) {
    rlimit raised = lim;
    raised.rlim_cur =
        lim.rlim_max == RLIM_INFINITY || lim.rlim_max > wanted ? wanted : lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  return lim.rlim_cur == RLIM_INFINITY ? wanted : static_cast<size_t>(lim.rlim_cur);
}

size_t OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 0;
  size_t n = 0;
  while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
  ::closedir(dir);
  return n > 0 ? n - 1 : 0;  // the folder's own descriptor aside
}

Result<std::unique_ptr<Poller>> Poller::Open() {
  int pollFd = ::epoll_create1(EPOLL_CLOEXEC);
  if (pollFd < 0) return NewError("epoll_create1: " + SystemText(errno));
  int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    int code = errno;
    ::close(pollFd);
    return NewError("eventfd: " + SystemText(code));
  }
  std::unique_ptr<Poller> p(new Poller(pollFd, wakeFd));
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeToken;
  if (::epoll_ctl(pollFd, EPOLL_CTL_ADD, wakeFd, &ev) != 0) {
    return NewError("epoll_ctl: " + SystemText(errno));
  }
  return p;
}

Poller::~Poller() {
  ::close(wakeFd_);
  ::close(pollFd_);
}

Error Poller::Watch(int fd, uint64_t token, bool read, bool write) {
  epoll_event ev{};
  ev.events = (read ? EPOLLIN : 0u) | (write ? EPOLLOUT : 0u);
  ev.data.u64 = token;
  if (::epoll_ctl(pollFd_, EPOLL_CTL_MOD, fd, &ev) == 0) return {};
  if (errno == ENOENT && ::epoll_ctl(pollFd_, EPOLL_CTL_ADD, fd, &ev) == 0) return {};
  return NewError("epoll_ctl: " + SystemText(errno));
}

void Poller::Forget(int fd) {
  ::epoll_ctl(pollFd_, EPOLL_CTL_DEL, fd, nullptr);
}

const std::vector<Event>& Poller::Wait(std::chrono::milliseconds timeout) {
  epoll_event ready[256];
  int n = ::epoll_wait(pollFd_, ready, 256, timeout.count() < 0 ? -1 : int(timeout.count()));
  events_.clear();
  for (int i = 0; i < n; ++i) {
    if (ready[i].data.u64 == kWakeToken) {
      // One read takes every wake-up so far.
      uint64_t count;
      ssize_t got = ::read(wakeFd_, &count, sizeof count);
      (void)got;
      continue;
    }
    uint32_t e = ready[i].events;
    events_.push_back({ready[i].data.u64, (e & EPOLLIN) != 0, (e & EPOLLOUT) != 0,
                       (e & (EPOLLERR | EPOLLHUP)) != 0});
  }
  return events_;
}

void Poller::Wake() {
  uint64_t one = 1;
  ssize_t n = ::write(wakeFd_, &one, sizeof one);
  (void)n;
}

}  // namespace morva::httpd::net
