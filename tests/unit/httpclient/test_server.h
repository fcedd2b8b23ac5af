// Local HTTP servers for tests: an httplib server on a free loopback port,
// and the loopback server answering every connection with one reply, for
// answers httplib will not produce (short bodies, Unix sockets).
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"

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
// the request heads it read. Listens on a loopback TCP port, or on the
// Unix socket path when given.
class RawServer {
 public:
  explicit RawServer(std::string reply, std::string unixPath = "")
      : server_(
            [this, reply = std::move(reply)](LoopbackServer::Conn& c) {
              std::string head = c.ReadHead();
              {
                std::lock_guard lock(mu_);
                heads_.push_back(head);
              }
              c.Write(reply);
            },
            LoopbackServer::Order::OneAtATime, std::move(unixPath)) {
    EXPECT_TRUE(server_.ok());
  }
  int port() const { return server_.port(); }
  std::vector<std::string> heads() {
    std::lock_guard lock(mu_);
    return heads_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> heads_;
  LoopbackServer server_;  // last: destroyed first, before what its handler uses
};

}  // namespace morva::testing
