#include "misbehaving_server.h"

#include <signal.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "server_connection.h"
#include "server_identity.h"

namespace morva::e2e {
namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr std::chrono::milliseconds kReadWait{10'000};

using Conn = testing::LoopbackServer::Conn;
using std::chrono::milliseconds;

// Whether the connection has something to read within wait; false once
// the server is told to stop.
bool readable(const ServerConnection& conn, Conn& socket, milliseconds wait) {
  return conn.Buffered() || socket.WaitReadable(wait);
}

std::string contentLength(const std::string& head) {
  for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    if (strncasecmp(head.c_str() + at + 2, "content-length:", 15) == 0) {
      return head.substr(at + 17, head.find("\r\n", at + 2) - at - 17);
    }
  }
  return "";
}

// Reads the request head and any body it announces; the request as it
// arrived, or empty when the peer went away first.
std::string readRequest(ServerConnection& conn, Conn& socket) {
  std::string data;
  char buf[4096];
  size_t end;
  while ((end = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxHead) {
    if (!readable(conn, socket, kReadWait)) return "";
    long n = conn.Read(buf, sizeof buf);
    if (n <= 0) return "";
    data.append(buf, static_cast<size_t>(n));
  }
  if (end == std::string::npos) return "";
  size_t bodyLength = std::strtoul(contentLength(data.substr(0, end)).c_str(), nullptr, 10);
  while (data.size() < end + 4 + bodyLength && readable(conn, socket, kReadWait)) {
    long n = conn.Read(buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

// Waits until the peer ends or fails its side, reading what it sends.
void awaitPeer(ServerConnection& conn, Conn& socket, milliseconds wait) {
  char buf[4096];
  while (readable(conn, socket, wait) && conn.Read(buf, sizeof buf) > 0) {
  }
}

bool writeFill(ServerConnection& conn, const ScriptedAnswer& a) {
  if (a.fill.empty()) return true;
  std::string block;
  while (block.size() < (1 << 20)) block += a.fill;
  for (size_t left = a.fillSize; left > 0;) {
    const size_t n = std::min(left, block.size());
    if (!conn.Write(std::string_view(block).substr(0, n))) return false;
    left -= n;
  }
  return conn.Write(a.tail);
}

void drip(ServerConnection& conn, Conn& socket, const ScriptedAnswer& a) {
  char buf[4096];
  for (size_t i = 0; !a.drip.empty(); i = (i + 1) % a.drip.size()) {
    if (socket.WaitReadable(a.dripEvery) && conn.Read(buf, sizeof buf) <= 0) return;
    if (socket.Stopping()) return;
    if (!conn.Write(std::string_view(a.drip).substr(i, 1))) return;
  }
}

}  // namespace

MisbehavingServer::~MisbehavingServer() {
  Stop();
}

Error MisbehavingServer::Start(Script script, std::shared_ptr<ServerIdentity> tls) {
  script_ = std::move(script);
  tls_ = std::move(tls);
  // A peer that goes away mid-answer must not end the test program.
  signal(SIGPIPE, SIG_IGN);
  server_ = std::make_unique<testing::LoopbackServer>([this](Conn& c) { serveOne(c); },
                                                      testing::LoopbackServer::Order::OneAtATime);
  if (!server_->ok()) return NewError(std::string("listen: ") + std::strerror(errno));
  port_ = server_->port();
  return {};
}

void MisbehavingServer::Stop() {
  server_.reset();
}

std::string MisbehavingServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> MisbehavingServer::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}

std::vector<std::string> MisbehavingServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void MisbehavingServer::ClearReceived() {
  std::lock_guard lock(mu_);
  received_.clear();
  requests_.clear();
}

void MisbehavingServer::serveOne(Conn& socket) {
  // Nothing may block the serving thread for good, whatever the peer does.
  timeval wait{.tv_sec = kReadWait.count() / 1000, .tv_usec = 0};
  int fd = socket.TakeFd();
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  std::unique_ptr<ServerConnection> conn;
  if (tls_) {
    auto accepted = tls_->Accept(fd);
    if (accepted.err) return;
    conn = std::move(*accepted);
  } else {
    conn = std::make_unique<ServerConnection>(fd);
  }
  std::string request = readRequest(*conn, socket);
  if (request.empty()) return;
  std::string requestLine = request.substr(0, request.find("\r\n"));
  {
    std::lock_guard lock(mu_);
    received_.push_back(requestLine.substr(0, requestLine.rfind(' ')));
    requests_.push_back(std::move(request));
  }
  ScriptedAnswer a = script_(requestLine);
  if (!conn->Write(a.bytes) || !writeFill(*conn, a)) return;
  if (a.hold.count() > 0) {
    socket.Pause(a.hold);
    if (socket.Stopping()) return;
  }
  switch (a.after) {
    case After::Close:
      conn->EndOutput();
      awaitPeer(*conn, socket, kReadWait);
      break;
    case After::Reset:
      conn->ResetOnClose();
      break;
    case After::Stall:
      awaitPeer(*conn, socket, milliseconds(-1));
      break;
    case After::Drip:
      drip(*conn, socket, a);
      break;
  }
}

}  // namespace morva::e2e
