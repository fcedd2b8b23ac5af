#include "http_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace morva::testing {

namespace {

Error SysError(const std::string& what) {
  return NewError(what + ": " + std::strerror(errno));
}

Error SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // The server may answer early (a body too large) and close.
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return {};
    if (n < 0) return SysError("send");
    done += static_cast<size_t>(n);
  }
  return {};
}

// The data of a body sent in chunks; false when it is cut short.
bool Unchunk(std::string_view raw, std::string& out) {
  out.clear();
  while (true) {
    size_t eol = raw.find("\r\n");
    if (eol == std::string_view::npos) return false;
    size_t size = std::strtoul(std::string(raw.substr(0, eol)).c_str(), nullptr, 16);
    raw.remove_prefix(eol + 2);
    if (size == 0) return true;
    if (raw.size() < size + 2) return false;
    out.append(raw.substr(0, size));
    raw.remove_prefix(size + 2);
  }
}

Result<HttpAnswer> Parse(const std::string& raw) {
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos || raw.compare(0, 5, "HTTP/") != 0) {
    return NewError("not an HTTP answer: " + raw.substr(0, 80));
  }
  HttpAnswer a;
  size_t sp = raw.find(' ');
  a.status = std::atoi(raw.c_str() + sp + 1);
  size_t pos = raw.find("\r\n") + 2;
  while (pos < end) {
    size_t eol = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, eol - pos);
    size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    a.headers.emplace_back(line.substr(0, colon), value);
    pos = eol + 2;
  }
  a.body = raw.substr(end + 4);
  if (strcasecmp(a.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
    std::string data;
    if (!Unchunk(a.body, data)) return NewError("an answer in chunks cut short");
    a.body = std::move(data);
  }
  return a;
}

}  // namespace

std::string HttpAnswer::Header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  }
  return {};
}

std::vector<std::string> HttpAnswer::Headers(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers) {
    if (strcasecmp(n.c_str(), name.c_str()) == 0) out.push_back(v);
  }
  return out;
}

Result<HttpAnswer> SendHttp(int port, const HttpRequest& req) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SysError("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Error err = SysError("connect");
    ::close(fd);
    return err;
  }
  std::string head = req.method + " " + req.target + " HTTP/1.1\r\n";
  bool hasHost = false;
  for (const auto& [n, v] : req.headers) {
    head += n;
    head += ": ";
    head += v;
    head += "\r\n";
    hasHost = hasHost || strcasecmp(n.c_str(), "Host") == 0;
  }
  if (!hasHost) head += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (req.sendLength) head += "Content-Length: " + std::to_string(req.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  Error err = SendAll(fd, head + req.body);
  std::string raw;
  char buf[65536];
  while (!err) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNRESET && !raw.empty()) break;
    if (n < 0) err = SysError("recv");
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (err) return err;
  return Parse(raw);
}

}  // namespace morva::testing
