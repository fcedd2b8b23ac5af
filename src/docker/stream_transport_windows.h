// HTTP/1.1 to the Docker daemon over a local byte stream: a Unix socket
// (Windows 10 and later have them) or a named pipe. One connection per
// request; the daemon is on the same machine, so reuse would buy little.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"
#include "http/message.h"
#include "httpclient/curl_transport.h"

namespace morva::docker {

class Stream {
 public:
  virtual ~Stream() = default;
  // Up to n bytes; 0 at the end of the stream.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  virtual Error Write(std::string_view data) = 0;
  // Makes a blocked or later Read or Write fail. Safe from any thread.
  virtual void Abort() = 0;
};

using Dialer = std::function<Result<std::shared_ptr<Stream>>()>;

// path as the endpoint names it ("/var/run/docker.sock" or "C:\...").
// A read or write that waits stall without a byte fails.
Result<std::shared_ptr<Stream>> DialUnixSocket(
    const std::string& path, std::chrono::milliseconds stall = httpclient::kStallTimeout);
// name as the endpoint names it ("//./pipe/docker_engine").
Result<std::shared_ptr<Stream>> DialNamedPipe(
    const std::string& name, std::chrono::milliseconds stall = httpclient::kStallTimeout);
// The system's name of a pipe: "//./pipe/x" becomes "\\.\pipe\x".
std::string PipePath(const std::string& name);

class StreamTransport final : public http::Transport, public http::RequestCanceler {
 public:
  explicit StreamTransport(Dialer dial) : dial_(std::move(dial)) {}

  // The request's body is consumed; the response body streams from the
  // connection and closes it when closed.
  Result<http::ResponsePtr> RoundTrip(http::Request& req) override;
  void CancelRequest(const http::Request& req) override;

 private:
  Dialer dial_;
  std::mutex mu_;
  std::multimap<const http::Request*, std::weak_ptr<Stream>> flights_;
};

}  // namespace morva::docker
