// An HTTP/1.1 server: one thread waits on every connection at once and
// hands each request to the handler as soon as it has all come, so that a
// connection that is slow, idle or stuck holds nothing but its socket.
//
// Every connection has one deadline at a time: a request's head, and then
// its body, must arrive within the read timeout (else 408 and the
// connection ends); an idle connection ends after the idle timeout; an
// answer the peer stops taking for the read timeout ends it too. At the
// connection limit the longest idle one makes room for a new one.
//
// Memory is bounded: the bodies being read take room from one budget for
// all connections (a body of stated length waits, unread, until its room
// is free; a chunked body that outgrows the room it has gets 503), and a
// connection reads no further request while its answer is unsent.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "httpd/request.h"
#include "httpd/response.h"

namespace morva::httpd {

namespace net {
class Poller;
}

struct HttpServerOptions {
  RequestLimits limits;
  std::chrono::milliseconds readTimeout{10000};
  std::chrono::milliseconds idleTimeout{5000};
  // Lowered to what the limit on open descriptors leaves beside those open
  // at Bind and spareDescriptors more, for files opened later.
  size_t maxConnections = 1024;
  size_t spareDescriptors = 16;
  // Room for request bodies across all connections; at least one body of
  // the largest size.
  size_t bodyBudget = 256 << 20;
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // The answer to a request refused before it is whole (status 400, 408,
  // 413, 414, 431, 501 or 505) or whose handler failed (500), given what was read of
  // it: the head may be missing.
  using Refusal = std::function<HttpResponse(int status, const HttpRequest&)>;

  HttpServer(HttpServerOptions options, Handler handler, Refusal refusal);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on address:port (0 picks a free port); returns the port.
  Result<int> Bind(const std::string& address, int port);
  // Whether the bound address is a loopback one.
  bool loopbackOnly() const { return loopback_; }
  // Serves until Stop; returns at once when Bind failed or was not called.
  void Run();
  // Safe from any thread, also before Run.
  void Stop();

 private:
  struct Connection;
  using Clock = std::chrono::steady_clock;

  void Accept();
  Connection* Evictable();
  void OnEvent(Connection& c, bool readable, bool writable, bool broken);
  void ReadInput(Connection& c);
  void Drain(Connection& c);
  void Advance(Connection& c);
  // Room for the body whose head was just read; false when it must wait.
  bool ReserveBody(Connection& c);
  // Room for what a chunked body may take next; false once refused.
  bool GrowChunkedRoom(Connection& c);
  bool TryReserve(Connection& c, size_t bytes);
  void ReleaseBody(Connection& c);
  void GrantWaiting();
  void Respond(Connection& c);
  void Refuse(Connection& c, int status);
  void Queue(Connection& c, const HttpResponse& r, const HttpRequest& req, bool keepAlive);
  void NextPiece(Connection& c);
  bool Flush(Connection& c);
  void AnswerSent(Connection& c);
  void BeginClosing(Connection& c);
  void Close(Connection& c);
  void SetDeadline(Connection& c, Clock::time_point t);
  void Expire(Clock::time_point now);
  void UpdateWatch(Connection& c);
  void WatchListener(bool on);
  void EraseClosedConnections();

  HttpServerOptions options_;
  Handler handler_;
  Refusal refusal_;
  std::unique_ptr<net::Poller> poller_;
  int listenFd_ = -1;
  bool listening_ = false;
  bool loopback_ = false;
  std::atomic<bool> stop_{false};
  uint64_t nextToken_ = 1;
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
  std::vector<uint64_t> closed_;
  Clock::time_point nextDeadline_ = Clock::time_point::max();
  Clock::time_point acceptRetry_;
  size_t bodyReserved_ = 0;
  std::deque<uint64_t> bodyWaiting_;  // in order of arrival
  bool grantDue_ = false;
  std::vector<char> scratch_;
};

}  // namespace morva::httpd
