// A loopback TCP server that runs a script on each connection, for peers
// no real server plays: one that accepts and never answers, one that stops
// halfway through an answer, one that drips. Header-only, POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morva::testing {

// A socket listening on a free loopback port, with that port.
inline int ListenOnLoopback(int backlog, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  listen(fd, backlog);
  return fd;
}

class ScriptedServer {
 public:
  // What a script may do on its connection.
  class Conn {
   public:
    Conn(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    // The request head, up to its blank line; empty when the client left.
    std::string ReadHead() { return ReadUntil("\r\n\r\n"); }
    // What comes up to and with marker, or until the client leaves.
    std::string ReadUntil(std::string_view marker) {
      std::string got;
      char c;
      while (!got.ends_with(marker) && ::read(fd_, &c, 1) == 1) got += c;
      return got;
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
    // Says nothing until the client hangs up or the server is torn down.
    void Hold() {
      while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        // Whatever more the client sends is read and not listened to.
        char buf[4096];
        if (poll(&p, 1, 20) > 0 && recv(fd_, buf, sizeof buf, MSG_DONTWAIT) <= 0) return;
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
  };
  using Script = std::function<void(Conn&)>;

  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    fd_ = ListenOnLoopback(16, &port_);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~ScriptedServer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& t : workers_) t.join();
    close(fd_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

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
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++accepted_;
      workers_.emplace_back([this, c] {
        Conn conn(c, stopping_);
        script_(conn);
        close(c);
      });
    }
  }

  Script script_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace morva::testing
