// A connection of the test's own to the controller: bytes sent as they
// are, and what comes back read with a time limit, so that a test can
// send half a request, drip one, or hold a connection idle.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/http_probe.h"

namespace morva::zarnlocal {

class RawClient {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A send the server does not take within this ends the test's wait.
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }

  // Ends the connection with a reset rather than a close.
  void Reset() {
    linger now{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd_);
    fd_ = -1;
  }

  // Whether all of it went; false once the server has closed or reset.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Reads until what came holds marker (an empty one: until the server
  // ends the connection) or the time is up; returns all that came.
  const std::string& ReadUntil(std::string_view marker, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (!ended_ && (marker.empty() || got_.find(marker) == std::string::npos) &&
           ReadOnce(deadline)) {
    }
    return got_;
  }

  // Whether the server sends something, or its end, within the time.
  bool Readable(std::chrono::milliseconds limit = std::chrono::milliseconds(0)) const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
  }

  // The next whole answer (its Content-Length decides where it ends); a
  // status of 0 when none came in time.
  testing::HttpAnswer ReadAnswer(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    testing::HttpAnswer a;
    ReadUntil("\r\n\r\n", limit);
    size_t end = got_.find("\r\n\r\n");
    if (end == std::string::npos || got_.compare(0, 9, "HTTP/1.1 ") != 0) return a;
    a.status = std::atoi(got_.c_str() + 9);
    for (size_t pos = got_.find("\r\n") + 2; pos < end;) {
      size_t eol = got_.find("\r\n", pos);
      size_t colon = got_.find(':', pos);
      a.headers.emplace_back(got_.substr(pos, colon - pos),
                             got_.substr(colon + 2, eol - colon - 2));
      pos = eol + 2;
    }
    auto deadline = Clock::now() + limit;
    if (a.Header("Transfer-Encoding") == "chunked") {
      // Up to the last chunk; the answer ends with "0\r\n\r\n".
      size_t last = std::string::npos;
      while ((last = LastChunk(end + 2)) == std::string::npos && !ended_ && ReadOnce(deadline)) {
      }
      std::string data;
      for (size_t pos = end + 4; pos < last;) {
        size_t eol = got_.find("\r\n", pos);
        size_t size = std::strtoul(got_.c_str() + pos, nullptr, 16);
        data.append(got_, eol + 2, size);
        pos = eol + 2 + size + 2;
      }
      a.body = std::move(data);
      got_.erase(0, last == std::string::npos ? got_.size() : last + 5);
      return a;
    }
    size_t length = std::strtoul(a.Header("Content-Length").c_str(), nullptr, 10);
    while (got_.size() < end + 4 + length && !ended_ && ReadOnce(deadline)) {
    }
    a.body = got_.substr(end + 4, length);
    got_.erase(0, std::min(got_.size(), end + 4 + length));
    return a;
  }

  bool ended() const { return ended_; }

  // Where the chunk of size 0 starts, walking the chunks from `from` (the
  // line end before the first one); npos while it has not come.
  size_t LastChunk(size_t from) const {
    size_t pos = from + 2;
    while (true) {
      size_t eol = got_.find("\r\n", pos);
      if (eol == std::string::npos) return std::string::npos;
      size_t size = std::strtoul(got_.c_str() + pos, nullptr, 16);
      if (size == 0) return got_.size() >= eol + 4 ? pos : std::string::npos;
      pos = eol + 2 + size + 2;
      if (pos > got_.size()) return std::string::npos;
    }
  }

 private:
  // One read of what has come, waiting for it until the deadline; false
  // when nothing came in time.
  bool ReadOnce(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      ended_ = true;
    } else {
      got_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  int fd_;
  std::string got_;
  bool ended_ = false;
};

}  // namespace morva::zarnlocal
