// The tests' one loopback server: it listens on a free loopback TCP port,
// or on a Unix socket, and hands every connection it accepts to a handler,
// for the peers no real server plays: one that accepts and never answers,
// one that stops halfway through an answer, one that drips, one that
// answers with bytes no controller sends. Header-only, POSIX only.
//
//   LoopbackServer server([](LoopbackServer::Conn& conn) {
//     conn.ReadHead();
//     conn.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
//   });
//   // point the client at server.Url("/v1/vexas")
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/unix_socket.h"

namespace morva::testing {

// A socket listening on a free loopback port (-1 when that fails) and, in
// port, the port it listens on.
inline int ListenOnLoopback(int& port, int backlog = 16) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || listen(fd, backlog) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

class LoopbackServer {
 public:
  // One accepted connection, as its handler sees it. The server closes it
  // once the handler returns, unless the handler took its descriptor.
  class Conn {
   public:
    Conn(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    int fd() const { return fd_; }
    // The descriptor, now the handler's to close.
    int TakeFd() {
      taken_ = true;
      return fd_;
    }
    bool taken() const { return taken_; }
    // Whether the server is being torn down: a handler that waits ends.
    bool Stopping() const { return stopping_; }
    // The request head, up to its blank line; what came of it when the
    // client left or the server is torn down first.
    std::string ReadHead() {
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos &&
             WaitReadable(std::chrono::milliseconds(-1)) && ::read(fd_, &c, 1) == 1) {
        head += c;
      }
      return head;
    }
    // False once the client has gone.
    bool Write(std::string_view bytes) {
      while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
      }
      return true;
    }
    // Whether the client sent something within wait (forever when it is
    // negative); false at once when the server is torn down.
    bool WaitReadable(std::chrono::milliseconds wait) {
      using namespace std::chrono;
      const auto end = steady_clock::now() + wait;
      while (!stopping_) {
        // In short slices, to see the server torn down in time.
        milliseconds slice(20);
        if (wait.count() >= 0) {
          slice = std::min(slice, duration_cast<milliseconds>(end - steady_clock::now()));
        }
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::max<int64_t>(slice.count(), 0))) > 0) return true;
        if (wait.count() >= 0 && steady_clock::now() >= end) return false;
      }
      return false;
    }
    // Says nothing until the client hangs up, the server is torn down or
    // limit has passed (never, when it is negative); whatever more the
    // client sends is read and not listened to.
    void Hold(std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
      using namespace std::chrono;
      const auto end = steady_clock::now() + limit;
      char buf[4096];
      for (;;) {
        milliseconds left = limit;
        if (limit.count() >= 0) {
          left = duration_cast<milliseconds>(end - steady_clock::now());
          if (left.count() <= 0) return;
        }
        if (!WaitReadable(left)) return;
        if (recv(fd_, buf, sizeof buf, MSG_DONTWAIT) <= 0) return;
      }
    }
    // Sleeps, ending early when the server is torn down.
    void Pause(std::chrono::milliseconds d) {
      auto end = std::chrono::steady_clock::now() + d;
      while (!stopping_ && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }

   private:
    int fd_;
    const std::atomic<bool>& stopping_;
    bool taken_ = false;
  };
  using Handler = std::function<void(Conn&)>;

  // Whether connections are served side by side, each on a thread of its
  // own, or one after the other in the order they arrive.
  enum class Order { SideBySide, OneAtATime };

  // Listens on a free loopback port, or on unixPath when given, until the
  // server is destroyed.
  explicit LoopbackServer(Handler handler, Order order = Order::SideBySide,
                          std::string unixPath = "")
      : handler_(std::move(handler)), order_(order), unixPath_(std::move(unixPath)) {
    fd_ = unixPath_.empty() ? ListenOnLoopback(port_) : ListenOnUnixSocket(unixPath_, 16);
    if (fd_ >= 0) acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Stops accepting, tells the handlers to end and waits for them.
  void Stop() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mu_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!unixPath_.empty()) unlink(unixPath_.c_str());
  }

  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int accepted() const { return accepted_; }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++accepted_;
      if (order_ == Order::OneAtATime) {
        serve(c);
        continue;
      }
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, c] { serve(c); });
    }
  }
  void serve(int fd) {
    Conn conn(fd, stopping_);
    handler_(conn);
    if (!conn.taken()) close(fd);
  }

  Handler handler_;
  Order order_;
  std::string unixPath_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
};

}  // namespace morva::testing
