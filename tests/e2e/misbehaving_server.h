// A loopback HTTP server that answers every request with scripted bytes
// and then misbehaves on purpose: it closes, resets, goes silent or drips
// bytes forever. For the cases a well-behaved controller never shows.
//
//   ScriptedAnswer a;
//   a.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n[";
//   a.after = After::Reset;
//   MisbehavingServer server;
//   ASSERT_FALSE(server.Start([&](const std::string& requestLine) { return a; }));
//   // point the tool at server.BaseUrl(), then:
//   server.Received();  // {"GET /v1/vexas"}
//
// Connections are served one at a time, in the order they arrive, by the
// tests' loopback server (support/loopback_server.h).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/loopback_server.h"

namespace morva::e2e {

class ServerIdentity;

// What the server does once the answer's bytes are written.
enum class After {
  Close,  // ends its side of the connection in order
  Reset,  // drops the connection with a reset
  Stall,  // sends nothing more and keeps the connection open
  Drip,   // sends the drip text a byte at a time, over and over
};

struct ScriptedAnswer {
  std::string bytes;  // written right after the request has been read
  // Then fillSize bytes of fill over and over, in large writes, and tail:
  // a body far larger than anything the server holds.
  std::string fill;
  size_t fillSize = 0;
  std::string tail;
  // Waited after the bytes, to give a client time to act on what they
  // claim before the connection ends.
  std::chrono::milliseconds hold{0};
  After after = After::Close;
  std::string drip;  // for After::Drip
  std::chrono::milliseconds dripEvery{2};
};

// Gets the request line ("GET /v1/vexas HTTP/1.1") of each request.
using Script = std::function<ScriptedAnswer(const std::string& requestLine)>;

class MisbehavingServer {
 public:
  MisbehavingServer() = default;
  ~MisbehavingServer();
  MisbehavingServer(const MisbehavingServer&) = delete;
  MisbehavingServer& operator=(const MisbehavingServer&) = delete;

  // Listens on a free loopback port and serves until Stop; with an
  // identity, every connection speaks TLS with its certificate.
  Error Start(Script script, std::shared_ptr<ServerIdentity> tls = nullptr);
  // Wakes a stalled or dripping answer and ends the serving thread.
  void Stop();

  // The port it listened on, also once stopped.
  int port() const { return port_; }
  // "http://127.0.0.1:PORT", or https with an identity.
  std::string BaseUrl() const;
  // The method and target of each request received so far, in order.
  std::vector<std::string> Received() const;
  // Each request received so far as it arrived: head and body.
  std::vector<std::string> Requests() const;
  void ClearReceived();

 private:
  void serveOne(testing::LoopbackServer::Conn& socket);

  Script script_;
  std::shared_ptr<ServerIdentity> tls_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<std::string> received_;
  std::vector<std::string> requests_;
  std::unique_ptr<testing::LoopbackServer> server_;  // last: stopped before the rest goes
};

}  // namespace morva::e2e
