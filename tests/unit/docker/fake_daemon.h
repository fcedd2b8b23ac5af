// A scripted Docker daemon on a Unix socket, for the faults a real daemon
// does not produce on demand: an old version, no answer at all, a progress
// stream that reports an error or breaks off. Each connection is served on
// a thread of its own; a route's handler writes the raw answer.
#pragma once

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace morva::docker::testing {

class FakeDaemon {
 public:
  struct Request {
    std::string method;
    std::string target;                          // path and query
    std::map<std::string, std::string> headers;  // lower-case names
  };
  // The connection a handler answers on.
  using Conn = morva::testing::LoopbackServer::Conn;
  using Handler = std::function<void(const Request&, Conn&)>;

  explicit FakeDaemon(std::string socketPath)
      : path_(std::move(socketPath)),
        server_([this](Conn& c) { serve(c); }, morva::testing::LoopbackServer::Order::SideBySide,
                path_) {}

  bool ok() const { return server_.ok(); }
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
  // One request per connection is enough for the client's calls; the
  // connection is closed after the handler returns.
  void serve(Conn& conn) {
    std::string head = conn.ReadHead();
    if (head.find("\r\n\r\n") == std::string::npos) return;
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
  std::mutex mu_;
  std::map<std::string, Handler> routes_;
  std::vector<Request> seen_;
  morva::testing::LoopbackServer server_;  // last: stopped before what it serves with
};

}  // namespace morva::docker::testing
