#include "e2e/docker/engine_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <regex>

#include "support/unix_socket.h"

namespace morva::e2e {
namespace {

using docker::APIVersion;

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads into buf until it holds "\r\n\r\n"; false when the peer ends first
// or the proxy stops.
bool readHead(int fd, std::string& buf, const std::atomic<bool>& stopping) {
  char chunk[16384];
  while (buf.find("\r\n\r\n") == std::string::npos) {
    if (stopping) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// Everything the peer sends until it closes.
std::string readToEnd(int fd, const std::atomic<bool>& stopping) {
  std::string out;
  char chunk[16384];
  while (!stopping) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  return out;
}

void pump(int from, int to, const std::atomic<bool>& stopping) {
  char chunk[65536];
  while (!stopping) {
    pollfd p{from, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = recv(from, chunk, sizeof chunk, 0);
    if (n <= 0 || !writeAll(to, std::string_view(chunk, static_cast<size_t>(n)))) return;
  }
}

struct Head {
  std::string start;  // the request or status line
  std::vector<std::pair<std::string, std::string>> fields;

  static Head Parse(std::string_view text) {
    Head h;
    size_t end = text.find("\r\n");
    h.start = std::string(text.substr(0, end));
    for (size_t at = end + 2; at < text.size();) {
      size_t next = text.find("\r\n", at);
      if (next == at || next == std::string_view::npos) break;
      std::string_view line = text.substr(at, next - at);
      size_t colon = line.find(':');
      size_t value = line.find_first_not_of(' ', colon + 1);
      h.fields.emplace_back(std::string(line.substr(0, colon)),
                            value == std::string_view::npos ? "" : std::string(line.substr(value)));
      at = next + 2;
    }
    return h;
  }
  std::optional<std::string> Get(std::string_view name) const {
    for (const auto& [k, v] : fields) {
      if (strcasecmp(k.c_str(), std::string(name).c_str()) == 0) return v;
    }
    return std::nullopt;
  }
  void Drop(std::string_view name) {
    std::erase_if(fields, [&](const auto& f) {
      return strcasecmp(f.first.c_str(), std::string(name).c_str()) == 0;
    });
  }
  void Set(const std::string& name, const std::string& value) {
    Drop(name);
    fields.emplace_back(name, value);
  }
  std::string Text() const {
    std::string out = start + "\r\n";
    for (const auto& [k, v] : fields) out += k + ": " + v + "\r\n";
    return out + "\r\n";
  }
};

// The version a path names ("/v1.41/images/json"), and where its rest
// begins.
std::optional<std::pair<APIVersion, size_t>> pathVersion(const std::string& target) {
  if (target.rfind("/v", 0) != 0) return std::nullopt;
  size_t slash = target.find('/', 2);
  auto v = docker::ParseAPIVersion(target.substr(2, slash - 2));
  if (!v) return std::nullopt;
  return std::make_pair(*v, slash == std::string::npos ? target.size() : slash);
}

// A refusal in the engine's words: plain text for a path below 1.24,
// which predates its JSON errors.
std::string refusal(const APIVersion& asked, const std::string& message,
                    const APIVersion& advertised) {
  bool json = asked > APIVersion{1, 23};
  std::string body = json ? R"({"message":")" + message + "\"}\n" : message + "\n";
  return "HTTP/1.1 400 Bad Request\r\nApi-Version: " + advertised.String() +
         "\r\nContent-Type: " + (json ? "application/json" : "text/plain; charset=utf-8") +
         "\r\nDocker-Experimental: false\r\nOstype: linux\r\nServer: Docker/29.0.0 (linux)\r\n" +
         (json ? "" : "X-Content-Type-Options: nosniff\r\n") +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A chunked body made whole.
std::string dechunk(std::string_view body) {
  std::string out;
  while (!body.empty()) {
    size_t line = body.find("\r\n");
    if (line == std::string_view::npos) break;
    size_t size = std::stoul(std::string(body.substr(0, line)), nullptr, 16);
    if (size == 0) break;
    out += body.substr(line + 2, size);
    body.remove_prefix(std::min(body.size(), line + 2 + size + 2));
  }
  return out;
}

}  // namespace

EngineProxy::EngineProxy(std::string listenPath, std::string daemonPath,
                         docker::APIVersion daemonNewest, Range range)
    : path_(std::move(listenPath)),
      daemonPath_(std::move(daemonPath)),
      daemonNewest_(daemonNewest),
      range_(range),
      server_([this](testing::LoopbackServer::Conn& c) { serve(c.fd()); },
              testing::LoopbackServer::Order::SideBySide, path_) {}

EngineProxy::~EngineProxy() {
  // The exchanges under way end before the server waits for them.
  stopping_ = true;
  server_.Stop();
}

std::vector<std::string> EngineProxy::Seen() {
  std::lock_guard lock(mu_);
  return seen_;
}

void EngineProxy::serve(int client) {
  std::string buf;
  if (!readHead(client, buf, stopping_)) return;
  size_t end = buf.find("\r\n\r\n") + 4;
  Head head = Head::Parse(std::string_view(buf).substr(0, end));
  std::string rest = buf.substr(end);
  size_t sp1 = head.start.find(' '), sp2 = head.start.rfind(' ');
  std::string method = head.start.substr(0, sp1);
  std::string target = head.start.substr(sp1 + 1, sp2 - sp1 - 1);
  {
    std::lock_guard lock(mu_);
    seen_.push_back(method + " " + target);
  }
  if (auto versioned = pathVersion(target)) {
    const auto& [asked, restAt] = *versioned;
    std::string name = target.substr(2, restAt - 2);
    if (asked < range_.floor) {
      writeAll(
          client,
          refusal(asked,
                  "client version " + name + " is too old. Minimum supported API version is " +
                      range_.floor.String() + ", please upgrade your client to a newer version",
                  range_.newest));
      return;
    }
    if (asked > range_.newest) {
      writeAll(client,
               refusal(asked,
                       "client version " + name + " is too new. Maximum supported API version is " +
                           range_.newest.String(),
                       range_.newest));
      return;
    }
    if (asked > daemonNewest_) target = "/v" + daemonNewest_.String() + target.substr(restAt);
  }
  head.start = method + " " + target + head.start.substr(sp2);
  head.Set("Connection", "close");
  forward(client, head.Text(), rest);
}

void EngineProxy::forward(int client, const std::string& head, const std::string& rest) {
  int daemon = testing::ConnectToUnixSocket(daemonPath_);
  if (daemon < 0) return;
  Head request = Head::Parse(head);
  size_t length = std::stoul(request.Get("Content-Length").value_or("0"));
  bool sent = writeAll(daemon, head) && writeAll(daemon, rest);
  for (size_t left = length > rest.size() ? length - rest.size() : 0; sent && left > 0;) {
    char chunk[65536];
    ssize_t n = recv(client, chunk, std::min(sizeof chunk, left), 0);
    if (n <= 0) break;
    sent = writeAll(daemon, std::string_view(chunk, static_cast<size_t>(n)));
    left -= static_cast<size_t>(n);
  }
  std::string buf;
  if (!sent || !readHead(daemon, buf, stopping_)) {
    close(daemon);
    return;
  }
  size_t end = buf.find("\r\n\r\n") + 4;
  Head answer = Head::Parse(std::string_view(buf).substr(0, end));
  std::string body = buf.substr(end);
  answer.Set("Api-Version", range_.newest.String());
  answer.Set("Connection", "close");
  std::string target = request.start.substr(request.start.find(' ') + 1);
  target = target.substr(0, target.find_first_of("? "));
  bool version = target.size() >= 8 && target.compare(target.size() - 8, 8, "/version") == 0;
  if (!version) {
    if (writeAll(client, answer.Text()) && writeAll(client, body)) pump(daemon, client, stopping_);
    close(daemon);
    return;
  }
  // The version answer tells the range of the engine stood in for.
  body += readToEnd(daemon, stopping_);
  close(daemon);
  if (answer.Get("Transfer-Encoding")) body = dechunk(body);
  body = std::regex_replace(body, std::regex(R"("ApiVersion":"[^"]*")"),
                            R"("ApiVersion":")" + range_.newest.String() + "\"");
  body = std::regex_replace(body, std::regex(R"("MinAPIVersion":"[^"]*")"),
                            R"("MinAPIVersion":")" + range_.floor.String() + "\"");
  answer.Drop("Transfer-Encoding");
  answer.Set("Content-Length", std::to_string(body.size()));
  writeAll(client, answer.Text() + body);
}

}  // namespace morva::e2e
