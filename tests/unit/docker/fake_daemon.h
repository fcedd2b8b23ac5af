// A scripted Docker daemon on a Unix socket, for the faults a real daemon
// does not produce on demand: an old version, no answer at all, a progress
// stream that reports an error or breaks off. Each connection is served on
// a thread of its own; a route's handler writes the raw answer.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/unix_socket.h"

namespace morva::docker::testing {

class FakeDaemon {
 public:
  struct Request {
    std::string method;
    std::string target;                          // path and query
    std::map<std::string, std::string> headers;  // lower-case names
  };
  // The connection a handler answers on.
  class Conn {
   public:
    Conn(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    // Writes raw bytes; false once the client has gone.
    bool Write(std::string_view bytes) {
      while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(n);
      }
      return true;
    }
    // Waits until the client hangs up, the daemon is torn down or limit
    // has passed.
    void Hold(std::chrono::milliseconds limit = std::chrono::hours(1)) {
      auto end = std::chrono::steady_clock::now() + limit;
      while (!stopping_ && std::chrono::steady_clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
          char c;
          if (recv(fd_, &c, 1, MSG_PEEK) <= 0) return;
        }
      }
    }

   private:
    int fd_;
    const std::atomic<bool>& stopping_;
  };
  using Handler = std::function<void(const Request&, Conn&)>;

  explicit FakeDaemon(std::string socketPath) : path_(std::move(socketPath)) {
    listener_ = morva::testing::ListenOnUnixSocket(path_, 16);
    if (listener_ >= 0) acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~FakeDaemon() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& t : workers_) t.join();
    if (listener_ >= 0) close(listener_);
    unlink(path_.c_str());
  }

  bool ok() const { return listener_ >= 0; }
  const std::string& path() const { return path_; }

  // Routes match on the path without the query; Route("*", "") catches the
  // rest. Unrouted requests get a 404.
  void Route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mu_);
    routes_[method + " " + path] = std::move(handler);
  }
  std::vector<Request> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

  static std::string Answer(int status, std::string_view body,
                            std::string_view contentType = "application/json") {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: " + std::string(contentType) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  }
  static constexpr std::string_view kStreamHead =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  static std::string Chunk(std::string_view data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
  }
  static constexpr std::string_view kStreamEnd = "0\r\n\r\n";

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      workers_.emplace_back([this, fd] {
        serve(fd);
        close(fd);
      });
    }
  }

  // One request per connection is enough for the client's calls; the
  // connection is closed after the handler returns.
  void serve(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (stopping_) return;
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, n);
    }
    Request req = parse(head);
    Handler handler;
    {
      std::lock_guard lock(mu_);
      seen_.push_back(req);
      std::string path = req.target.substr(0, req.target.find('?'));
      auto it = routes_.find(req.method + " " + path);
      if (it == routes_.end()) it = routes_.find("* ");
      if (it != routes_.end()) handler = it->second;
    }
    Conn conn(fd, stopping_);
    if (!handler) {
      conn.Write(Answer(404, R"({"message":"page not found"})"));
      return;
    }
    handler(req, conn);
  }

  static Request parse(const std::string& head) {
    Request req;
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    req.method = line.substr(0, sp1);
    req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    for (size_t at = lineEnd + 2; at < head.size();) {
      size_t end = head.find("\r\n", at);
      if (end == at || end == std::string::npos) break;
      std::string h = head.substr(at, end - at);
      size_t colon = h.find(':');
      std::string name = h.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t v = h.find_first_not_of(' ', colon + 1);
      req.headers[name] = v == std::string::npos ? "" : h.substr(v);
      at = end + 2;
    }
    return req;
  }

  std::string path_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::map<std::string, Handler> routes_;
  std::vector<Request> seen_;
};

}  // namespace morva::docker::testing
