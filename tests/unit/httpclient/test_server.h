// Local HTTP servers for tests: an httplib server on a free loopback port,
// and a raw one-answer-per-connection server for answers httplib will not
// produce (short bodies, Unix sockets).
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_server.h"

namespace morva::testing {

// The first value of a received header, or "" when absent.
inline std::string HeaderOf(const httplib::Headers& headers, const std::string& name) {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

class TestServer {
 public:
  TestServer() {
    // Stopping waits for idle kept-alive connections, such as those of the
    // process-wide transport, to time out.
    server.set_keep_alive_timeout(1);
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  ~TestServer() {
    server.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return "http://" + Host() + path; }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

// Answers every connection with one canned reply, then closes it; keeps
// the request heads it read.
class RawServer {
 public:
  // Listens on a loopback TCP port, or on the Unix socket path when given.
  explicit RawServer(std::string reply, std::string unixPath = "")
      : reply_(std::move(reply)), unixPath_(std::move(unixPath)) {
    if (unixPath_.empty()) {
      fd_ = ListenOnLoopback(8, &port_);
    } else {
      fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      unlink(unixPath_.c_str());
      std::strncpy(a.sun_path, unixPath_.c_str(), sizeof a.sun_path - 1);
      EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << unixPath_;
      listen(fd_, 8);
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    if (!unixPath_.empty()) unlink(unixPath_.c_str());
  }
  int port() const { return port_; }
  std::vector<std::string> heads() {
    std::lock_guard<std::mutex> lock(mu_);
    return heads_;
  }

 private:
  void Serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, n);
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        heads_.push_back(head);
      }
      (void)!write(c, reply_.data(), reply_.size());
      close(c);
    }
  }

  std::string reply_;
  std::string unixPath_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace morva::testing
