// An HTTP/1.1 server: one thread waits on every connection at once and
// hands each request to the handler as soon as it has all come, so that a
// connection that is slow, idle or stuck holds nothing but its socket.
// With workers, the handlers (and the pieces of streamed answers) run on
// them, and the loop does the connections' reading and what writing the
// workers leave: a worker sends what the socket takes of the answer it
// made, the loop the rest. A slow handler delays its own connection, no
// other. A connection has one request with the handler at a time and
// reads no further one before its answer is sent, so pipelined requests
// are answered in their order.
// Requests of other methods than GET and HEAD go to the workers one at a
// time: they may change what the handlers share, and would otherwise hold
// several workers waiting for each other while reads wait behind them.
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
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "httpd/request.h"
#include "httpd/response.h"
#include "httpd/workers.h"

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
  // Threads for the handlers; 0 runs them on the loop. Past queueLimit
  // requests waiting for a thread, a request gets 503.
  size_t workers = 0;
  size_t queueLimit = 256;
  // After Stop, how long the answers under way (also those a handler is
  // still making) get to go out before their connections are closed.
  std::chrono::milliseconds stopGrace{5000};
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
  // Safe from any thread, also before Run. No new request is read after
  // it; the answers under way are finished within the grace, then Run
  // returns, once no handler runs any more.
  void Stop();

 private:
  struct Connection;
  // An answer on its way out: what is left of its head, and its body,
  // whole or from a source.
  struct Outgoing {
    std::string head;
    std::shared_ptr<const void> owner;
    std::string_view body;
    std::shared_ptr<BodySource> source;
    bool chunks = false;
    bool closeAfter = false;
    bool failed = false;  // the connection broke while it was sent
  };
  // What a worker hands back to the loop: an answer, or a piece of one.
  struct Finished {
    uint64_t token;
    Outgoing answer;
    std::shared_ptr<const HttpRequest> request;
    std::shared_ptr<BodySource> source;  // for a piece
    std::string_view piece;
  };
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
  HttpResponse Answer(const HttpRequest& req);
  void Post(Finished f);
  void DeliverFinished();
  void ReleaseHeld(uint64_t token);
  void RequestPiece(Connection& c);
  void TakePiece(Connection& c, std::string_view piece);
  void BeginStopping();
  bool Stopped() const;
  void Refuse(Connection& c, int status);
  void Queue(Connection& c, const HttpResponse& r, const HttpRequest& req, bool keepAlive);
  Outgoing Prepare(const HttpResponse& r, const HttpRequest& req, bool keepAlive) const;
  void Install(Connection& c, Outgoing answer);
  static void KeepBody(Outgoing& answer);
  static void SendAhead(int fd, Outgoing& answer);
  void NextPiece(Connection& c);
  bool Flush(Connection& c);
  void AnswerSent(Connection& c);
  void BeginClosing(Connection& c);
  void Close(Connection& c);
  void Abandon(Connection& c);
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
  std::unique_ptr<WorkerPool> pool_;
  std::mutex finishedMu_;
  std::vector<Finished> finished_;
  std::atomic<bool> posted_{false};  // finished_ may hold something
  // The loop may wait without looking at finished_ first: Post wakes it.
  std::atomic<bool> loopAsleep_{false};
  // A wake-up of the loop is on its way: the next Post need not send one.
  std::atomic<bool> wakeDue_{false};
  size_t handedOver_ = 0;           // jobs with the workers
  Clock::time_point lastHandover_;  // when one was handed over or back
  // The body room of closed connections whose handler still runs.
  std::unordered_map<uint64_t, size_t> heldByHandlers_;
  bool stopping_ = false;
  Clock::time_point stopBy_;
};

}  // namespace morva::httpd
