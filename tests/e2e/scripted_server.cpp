#include "scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "server_connection.h"
#include "server_identity.h"

namespace morva::e2e {
namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr int kReadWaitMs = 10'000;

Error systemError(const std::string& what) {
  return NewError(what + ": " + std::strerror(errno));
}

// Waits until the connection has something to read or the server is told
// to stop; false on a stop or after waitMs.
bool readable(const ServerConnection& conn, int wakeFd, int waitMs) {
  if (conn.Buffered()) return true;
  pollfd fds[2] = {{conn.fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  while (true) {
    int n = poll(fds, 2, waitMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && !(fds[1].revents & POLLIN);
  }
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
std::string readRequest(ServerConnection& conn, int wakeFd) {
  std::string data;
  char buf[4096];
  size_t end;
  while ((end = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxHead) {
    if (!readable(conn, wakeFd, kReadWaitMs)) return "";
    long n = conn.Read(buf, sizeof buf);
    if (n <= 0) return "";
    data.append(buf, static_cast<size_t>(n));
  }
  if (end == std::string::npos) return "";
  size_t bodyLength = std::strtoul(contentLength(data.substr(0, end)).c_str(), nullptr, 10);
  while (data.size() < end + 4 + bodyLength && readable(conn, wakeFd, kReadWaitMs)) {
    long n = conn.Read(buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

// Waits until the peer ends or fails its side, reading what it sends.
void awaitPeer(ServerConnection& conn, int wakeFd, int waitMs) {
  char buf[4096];
  while (readable(conn, wakeFd, waitMs) && conn.Read(buf, sizeof buf) > 0) {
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

void drip(ServerConnection& conn, int wakeFd, const ScriptedAnswer& a) {
  char buf[4096];
  int every = static_cast<int>(a.dripEvery.count());
  for (size_t i = 0; !a.drip.empty(); i = (i + 1) % a.drip.size()) {
    pollfd fds[2] = {{conn.fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int n = poll(fds, 2, every);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) return;
    if (fds[0].revents && conn.Read(buf, sizeof buf) <= 0) return;
    if (!conn.Write(std::string_view(a.drip).substr(i, 1))) return;
  }
}

}  // namespace

ScriptedServer::~ScriptedServer() {
  Stop();
}

Error ScriptedServer::Start(Script script, std::shared_ptr<ServerIdentity> tls) {
  script_ = std::move(script);
  tls_ = std::move(tls);
  // A peer that goes away mid-answer must not end the test program.
  signal(SIGPIPE, SIG_IGN);
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) return systemError("pipe");
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return systemError("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), size) != 0) return systemError("bind");
  if (listen(listenFd_, 16) != 0) return systemError("listen");
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    return systemError("getsockname");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
  return {};
}

void ScriptedServer::Stop() {
  if (thread_.joinable()) {
    (void)!write(wakeFds_[1], "x", 1);
    thread_.join();
  }
  for (int* fd : {&listenFd_, &wakeFds_[0], &wakeFds_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::string ScriptedServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> ScriptedServer::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}

std::vector<std::string> ScriptedServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void ScriptedServer::ClearReceived() {
  std::lock_guard lock(mu_);
  received_.clear();
  requests_.clear();
}

void ScriptedServer::serve() {
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) serveOne(fd);
  }
}

void ScriptedServer::serveOne(int fd) {
  // Nothing may block the serving thread for good, whatever the peer does.
  timeval wait{.tv_sec = kReadWaitMs / 1000, .tv_usec = 0};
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
  std::string request = readRequest(*conn, wakeFds_[0]);
  if (request.empty()) return;
  std::string requestLine = request.substr(0, request.find("\r\n"));
  {
    std::lock_guard lock(mu_);
    received_.push_back(requestLine.substr(0, requestLine.rfind(' ')));
    requests_.push_back(std::move(request));
  }
  ScriptedAnswer a = script_(requestLine);
  if (!conn->Write(a.bytes) || !writeFill(*conn, a)) return;
  pollfd wake = {wakeFds_[0], POLLIN, 0};
  if (a.hold.count() > 0 && poll(&wake, 1, static_cast<int>(a.hold.count())) != 0) return;
  switch (a.after) {
    case After::Close:
      conn->EndOutput();
      awaitPeer(*conn, wakeFds_[0], kReadWaitMs);
      break;
    case After::Reset:
      conn->ResetOnClose();
      break;
    case After::Stall:
      awaitPeer(*conn, wakeFds_[0], -1);
      break;
    case After::Drip:
      drip(*conn, wakeFds_[0], a);
      break;
  }
}

}  // namespace morva::e2e
