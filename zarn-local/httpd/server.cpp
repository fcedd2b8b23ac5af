#include "httpd/server.h"

#include <algorithm>

#include "httpd/net.h"

namespace morva::httpd {

namespace {

constexpr uint64_t kListenToken = 0;
// What one connection reads at each readiness, so that the others get
// theirs while a large body goes through and none holds much unread.
constexpr size_t kReadPiece = 64 << 10;
// What one connection may write in one turn.
constexpr size_t kWriteTurn = 4 << 20;
// The room a chunked body starts with; it doubles as the body grows.
constexpr size_t kFirstChunkedRoom = 64 << 10;
constexpr size_t kDrainTurn = 1 << 20;
constexpr size_t kAcceptTurn = 64;
// A connection that ends with bytes of the peer unread is reset, and the
// reset may destroy the answer before the peer reads it: after the answer
// the server shuts its side and reads on for this long.
constexpr std::chrono::milliseconds kLinger{2000};
// Out of descriptors, accepting is tried again this much later.
constexpr std::chrono::milliseconds kAcceptRetry{100};
// How long the loop looks for the workers' answers awake after handing one
// over or taking one back (as short as the workers' wait, for the same
// reason).
constexpr std::chrono::microseconds kAwake{50};

}  // namespace

struct HttpServer::Connection {
  // Handling: its request is with a worker, and the answer still to come.
  enum class Phase { Idle, Reading, Handling, Answering, Closing };

  Connection(int f, uint64_t t, const RequestLimits& limits) : fd(f), token(t), reader(limits) {}

  int fd;
  uint64_t token;
  Phase phase = Phase::Idle;
  RequestReader reader;
  std::string in;  // received, not yet taken by the reader
  // What is still to be sent: heads first, then the answer's body.
  std::string out;
  std::shared_ptr<const void> owner;
  std::string_view body;
  std::shared_ptr<BodySource> source;  // more of the body to come from it
  bool chunks = false;                 // the source's pieces go in chunks
  bool needsChunkEnd = false;          // the piece in body is a chunk's data
  // While its request is with a worker the connection's watch stays as it
  // was (changing it twice a request costs the loop two calls), until
  // the peer sends more: then reading waits.
  bool holdReads = false;
  bool pieceDue = false;  // a worker makes the source's next piece
  // Broke while a worker has its request: the worker may still write to
  // the socket, so it is closed (and its descriptor freed for another
  // connection) once the answer is back.
  bool abandoned = false;
  bool closeAfter = false;
  bool peerDone = false;  // the peer has sent all it will
  bool closed = false;
  bool watched = false, watchRead = false, watchWrite = false;
  size_t reserved = 0;        // of the body budget
  size_t wanted = 0;          // room it waits for, when not 0
  bool waitsForRoom = false;  // its body is not read until room is free
  Clock::time_point deadline;
  // When it last became idle (or was accepted) or began closing; a head
  // that has not all come counts from there too.
  Clock::time_point idleSince;
};

HttpServer::HttpServer(HttpServerOptions options, Handler handler, Refusal refusal)
    : options_(std::move(options)),
      handler_(std::move(handler)),
      refusal_(std::move(refusal)),
      scratch_(kReadPiece) {}

HttpServer::~HttpServer() {
  stop_ = true;
  // Its jobs hand their work to this server.
  if (pool_) pool_->Stop();
  for (auto& [token, c] : connections_) Close(*c);
  if (listenFd_ >= 0) net::Close(listenFd_);
}

Result<int> HttpServer::Bind(const std::string& address, int port) {
  options_.bodyBudget = std::max(options_.bodyBudget, options_.limits.maxBody);
  auto poller = net::Poller::Open();
  if (poller.err) return poller.err;
  poller_ = std::move(poller.value);
  auto listener = net::Listen(address, port);
  if (listener.err) return listener.err;
  listenFd_ = listener.value.fd;
  size_t kept = net::OpenDescriptors() + options_.spareDescriptors;
  size_t limit = net::RaiseDescriptorLimit(options_.maxConnections + kept);
  options_.maxConnections =
      std::clamp<size_t>(limit > kept ? limit - kept : 1, 1, options_.maxConnections);
  loopback_ = listener.value.loopback;
  return listener.value.port;
}

void HttpServer::Stop() {
  stop_ = true;
  if (poller_) poller_->Wake();
}

void HttpServer::Run() {
  if (!poller_ || listenFd_ < 0) return;
  // Here, not at Bind: the threads take the signal mask the caller has set
  // by then.
  if (options_.workers > 0) {
    pool_ = std::make_unique<WorkerPool>(options_.workers, options_.queueLimit);
  }
  WatchListener(true);
  while (true) {
    if (stop_ && !stopping_) {
      BeginStopping();
      EraseClosedConnections();
    }
    if (Stopped()) break;
    auto now = Clock::now();
    std::chrono::milliseconds wait(-1);
    if (nextDeadline_ != Clock::time_point::max()) {
      wait = std::chrono::ceil<std::chrono::milliseconds>(
          std::max(nextDeadline_ - now, Clock::duration(0)));
    }
    // Answers due from the workers soon are looked for awake: a wake-up
    // costs the loop more than a few looks.
    if (handedOver_ > 0 && now - lastHandover_ < kAwake) wait = std::chrono::milliseconds(0);
    if (wait != std::chrono::milliseconds(0)) {
      // Past here a worker's answer wakes the loop; one posted before it
      // is taken without waiting.
      loopAsleep_.store(true);
      if (posted_.load()) wait = std::chrono::milliseconds(0);
    }
    const std::vector<net::Event>& events = poller_->Wait(wait);
    loopAsleep_.store(false, std::memory_order_relaxed);
    // Answers first: a worker that sent its answer itself may have the
    // peer's next request among these events already.
    DeliverFinished();
    for (const net::Event& ev : events) {
      if (ev.token == kListenToken) {
        Accept();
        continue;
      }
      auto it = connections_.find(ev.token);
      if (it != connections_.end() && !it->second->closed) {
        OnEvent(*it->second, ev.readable, ev.writable, ev.broken);
      }
    }
    DeliverFinished();
    if (grantDue_) GrantWaiting();
    Expire(Clock::now());
    EraseClosedConnections();
  }
  // A worker may still write to the connections whose request it has.
  for (auto& [token, c] : connections_) {
    if (c->phase != Connection::Phase::Handling) Close(*c);
  }
  EraseClosedConnections();
  // Handlers still running finish before the server may go; what they
  // hand back is not sent.
  if (pool_) pool_->Stop();
  for (auto& [token, c] : connections_) Close(*c);
  EraseClosedConnections();
  std::lock_guard lock(finishedMu_);
  finished_.clear();
}

// No connection is accepted or read any more; one that waits for a request
// or has only part of one is closed (nothing was promised to it), and the
// others finish their answer and close (one that has sent its answer
// lingers as it would).
void HttpServer::BeginStopping() {
  stopping_ = true;
  stopBy_ = Clock::now() + options_.stopGrace;
  nextDeadline_ = std::min(nextDeadline_, stopBy_);
  WatchListener(false);
  for (auto& [token, c] : connections_) {
    if (c->closed) continue;
    bool busy = c->phase == Connection::Phase::Handling ||
                c->phase == Connection::Phase::Answering || c->phase == Connection::Phase::Closing;
    if (!busy) {
      Close(*c);
    } else {
      c->closeAfter = true;
    }
  }
}

bool HttpServer::Stopped() const {
  if (!stop_) return false;
  if (!stopping_) return false;
  return connections_.empty() || Clock::now() >= stopBy_;
}

void HttpServer::WatchListener(bool on) {
  if (on == listening_) return;
  if (on) {
    listening_ = !poller_->Watch(listenFd_, kListenToken, true, false);
  } else {
    poller_->Forget(listenFd_);
    listening_ = false;
  }
}

void HttpServer::Accept() {
  auto now = Clock::now();
  for (size_t i = 0; i < kAcceptTurn; ++i) {
    bool full = connections_.size() - closed_.size() >= options_.maxConnections;
    Connection* room = full ? Evictable() : nullptr;
    if (full && !room) {
      // Every connection is busy; each has a deadline, and the first to
      // end lets accepting go on.
      WatchListener(false);
      return;
    }
    int fd = net::Accept(listenFd_);
    if (fd == net::kNoneWaiting) return;
    if (fd == net::kOutOfDescriptors) {
      WatchListener(false);
      acceptRetry_ = now + kAcceptRetry;
      nextDeadline_ = std::min(nextDeadline_, acceptRetry_);
      return;
    }
    if (room) Close(*room);
    auto c = std::make_unique<Connection>(fd, nextToken_++, options_.limits);
    c->idleSince = now;
    SetDeadline(*c, now + options_.idleTimeout);
    UpdateWatch(*c);
    connections_.emplace(c->token, std::move(c));
  }
}

// At the limit, the connection that has been there longest without a
// whole request makes room: one idle or only being closed, or one whose
// head has not all come. Heads that never end cannot hold every place
// while a request that comes whole waits behind them, and a newcomer is
// the last to give way.
HttpServer::Connection* HttpServer::Evictable() {
  Connection* oldest = nullptr;
  for (auto& [token, c] : connections_) {
    bool inHead =
        c->phase == Connection::Phase::Reading && c->reader.state() == RequestReader::State::Head;
    bool waiting =
        c->phase == Connection::Phase::Idle || c->phase == Connection::Phase::Closing || inHead;
    if (!c->closed && waiting && (!oldest || c->idleSince < oldest->idleSince)) oldest = c.get();
  }
  return oldest;
}

void HttpServer::OnEvent(Connection& c, bool readable, bool writable, bool broken) {
  if (c.phase == Connection::Phase::Closing) return Drain(c);
  // Reset or failed while a worker makes its answer: nothing can go out.
  if (broken && c.pieceDue) return Close(c);
  if (broken && c.phase == Connection::Phase::Handling) return Abandon(c);
  if (c.phase == Connection::Phase::Handling) {
    c.holdReads = c.holdReads || readable;
    return UpdateWatch(c);
  }
  if ((writable || broken) && (!c.out.empty() || !c.body.empty() || c.source)) {
    bool sent = Flush(c);
    if (c.closed) return;
    if (sent && c.phase == Connection::Phase::Idle) Advance(c);
    if (c.closed) return;
  }
  // Both sides gone while the body waits for room: nobody will send it.
  if (c.waitsForRoom && broken) return Close(c);
  bool waiting = c.phase == Connection::Phase::Idle || c.phase == Connection::Phase::Reading;
  if ((readable || broken) && !c.peerDone && waiting && !c.waitsForRoom) ReadInput(c);
  if (c.closed) return;
  // The peer has sent all it will and no whole request is left: nobody
  // is there for another answer.
  waiting = c.phase == Connection::Phase::Idle || c.phase == Connection::Phase::Reading;
  if (c.peerDone && waiting) return Close(c);
  UpdateWatch(c);
}

// One read per readiness: what is left comes with the next one.
void HttpServer::ReadInput(Connection& c) {
  net::IoResult r = net::Receive(c.fd, scratch_.data(), scratch_.size());
  if (r.status == net::Io::Failed) return Close(c);
  if (r.status == net::Io::End) c.peerDone = true;
  if (r.status == net::Io::Moved) c.in.append(scratch_.data(), r.bytes);
  Advance(c);
}

void HttpServer::Drain(Connection& c) {
  for (size_t turn = 0; turn < kDrainTurn;) {
    net::IoResult r = net::Receive(c.fd, scratch_.data(), scratch_.size());
    if (r.status == net::Io::WouldBlock) return;
    if (r.status != net::Io::Moved) return Close(c);
    turn += r.bytes;
  }
}

// Reads requests out of what has come, and answers each whole one; stops
// when more must come, a body waits for room, or an answer must wait for
// the peer to take it.
void HttpServer::Advance(Connection& c) {
  while (!c.closed && !c.waitsForRoom) {
    if (c.phase == Connection::Phase::Idle) {
      if (c.in.empty()) break;
      c.phase = Connection::Phase::Reading;
      SetDeadline(c, Clock::now() + options_.readTimeout);
    }
    if (c.phase != Connection::Phase::Reading || !GrowChunkedRoom(c)) break;
    bool inHead = c.reader.state() == RequestReader::State::Head;
    c.in.erase(0, c.reader.Feed(c.in));
    auto state = c.reader.state();
    if (state == RequestReader::State::Failed) return Refuse(c, c.reader.failure());
    if (inHead && state == RequestReader::State::Body && !ReserveBody(c)) break;
    if (inHead && state != RequestReader::State::Head) {
      // The body has a read timeout of its own.
      SetDeadline(c, Clock::now() + options_.readTimeout);
      if (c.reader.expectsContinue()) c.out += kContinueHead;
    }
    if (state != RequestReader::State::Done) break;
    Respond(c);
    if (c.phase == Connection::Phase::Handling || !Flush(c)) break;
  }
}

bool HttpServer::ReserveBody(Connection& c) {
  size_t want = c.reader.chunked() ? std::min(kFirstChunkedRoom, options_.limits.maxBody)
                                   : static_cast<size_t>(c.reader.statedLength());
  if (TryReserve(c, want)) {
    c.reader.ReserveBody();
    return true;
  }
  c.waitsForRoom = true;
  c.wanted = want;
  bodyWaiting_.push_back(c.token);
  UpdateWatch(c);
  return false;
}

bool HttpServer::GrowChunkedRoom(Connection& c) {
  if (c.reader.state() != RequestReader::State::Body || !c.reader.chunked()) return true;
  // What reading all that has come could add; past the bound the reader refuses it.
  size_t need = std::min(c.reader.request().body.size() + c.in.size(), options_.limits.maxBody);
  if (need <= c.reserved) return true;
  size_t grown = std::min(std::max(need, 2 * c.reserved), options_.limits.maxBody);
  if (TryReserve(c, grown - c.reserved)) return true;
  Refuse(c, 503);
  return false;
}

bool HttpServer::TryReserve(Connection& c, size_t bytes) {
  if (bytes > options_.bodyBudget - bodyReserved_) return false;
  bodyReserved_ += bytes;
  c.reserved += bytes;
  return true;
}

void HttpServer::ReleaseBody(Connection& c) {
  bodyReserved_ -= c.reserved;
  c.reserved = 0;
  grantDue_ = grantDue_ || !bodyWaiting_.empty();
}

// Bodies that waited for room are read, first come first.
void HttpServer::GrantWaiting() {
  grantDue_ = false;
  while (!bodyWaiting_.empty()) {
    auto it = connections_.find(bodyWaiting_.front());
    Connection* c = it == connections_.end() ? nullptr : it->second.get();
    if (c && !c->closed && c->waitsForRoom) {
      if (!TryReserve(*c, c->wanted)) return;
      c->reader.ReserveBody();
      c->waitsForRoom = false;
      c->wanted = 0;
      SetDeadline(*c, Clock::now() + options_.readTimeout);
      if (c->reader.expectsContinue()) c->out += kContinueHead;
      Advance(*c);
      UpdateWatch(*c);
    }
    bodyWaiting_.pop_front();
  }
}

void HttpServer::Respond(Connection& c) {
  auto req = std::make_shared<const HttpRequest>(c.reader.TakeRequest());
  // Requests sent before the peer's end are all answered.
  bool keepAlive = c.reader.keepAlive() && !stop_ && !(c.peerDone && c.in.empty());
  if (!pool_) {
    ReleaseBody(c);
    return Queue(c, Answer(*req), *req, keepAlive);
  }
  // The body keeps its room until the handler is done with it.
  c.phase = Connection::Phase::Handling;
  // The request goes back with the answer, so that its body is let go on
  // the loop, before its room is given to another.
  // What is not a safe method (RFC 9110) may change what the handlers
  // share: such requests go one at a time.
  bool serial = req->method != "GET" && req->method != "HEAD";
  // With nothing before it on the connection, the worker sends what the
  // socket takes of its answer at once: handing it to the loop to write
  // would cost a wake-up and most of the loop's time for the request.
  bool sendsAhead = c.out.empty();
  bool queued = pool_->TrySubmit(
      [this, token = c.token, fd = c.fd, sendsAhead, req, keepAlive]() mutable {
        HttpResponse r = Answer(*req);
        Outgoing answer = Prepare(r, *req, keepAlive && !stop_);
        if (sendsAhead) SendAhead(fd, answer);
        KeepBody(answer);
        Post({token, std::move(answer), std::move(req), nullptr, {}});
      },
      serial);
  if (queued) {
    ++handedOver_;
    lastHandover_ = Clock::now();
  } else {
    ReleaseBody(c);
    Queue(c, refusal_(503, *req), *req, keepAlive);
  }
}

HttpResponse HttpServer::Answer(const HttpRequest& req) {
  try {
    return handler_(req);
  } catch (const std::exception&) {
    return refusal_(500, req);
  }
}

// From a worker. The loop is woken only when it waits asleep: awake it
// looks for answers at every turn.
void HttpServer::Post(Finished f) {
  {
    std::lock_guard lock(finishedMu_);
    finished_.push_back(std::move(f));
  }
  posted_.store(true);
  if (loopAsleep_.load() && !wakeDue_.exchange(true)) poller_->Wake();
}

// The workers' answers and pieces go out on their connections, unless
// those have closed meanwhile.
void HttpServer::DeliverFinished() {
  if (!posted_.exchange(false)) return;
  std::vector<Finished> done;
  // Cleared first: what is posted after the swap wakes the loop again.
  wakeDue_ = false;
  {
    std::lock_guard lock(finishedMu_);
    done.swap(finished_);
  }
  if (!done.empty()) lastHandover_ = Clock::now();
  handedOver_ -= done.size();
  for (Finished& f : done) {
    if (!f.source) ReleaseHeld(f.token);
    auto it = connections_.find(f.token);
    if (it == connections_.end() || it->second->closed) continue;
    Connection& c = *it->second;
    if (f.source) {
      c.pieceDue = false;
      TakePiece(c, f.piece);
    } else {
      ReleaseBody(c);
      if (c.abandoned || f.answer.failed) {
        Close(c);
        continue;
      }
      c.holdReads = false;
      if (stopping_) f.answer.closeAfter = true;
      Install(c, std::move(f.answer));
    }
    bool sent = Flush(c);
    if (c.closed) continue;
    if (sent && c.phase == Connection::Phase::Idle) Advance(c);
    UpdateWatch(c);
  }
}

void HttpServer::ReleaseHeld(uint64_t token) {
  auto it = heldByHandlers_.find(token);
  if (it == heldByHandlers_.end()) return;
  bodyReserved_ -= it->second;
  heldByHandlers_.erase(it);
  grantDue_ = grantDue_ || !bodyWaiting_.empty();
}

void HttpServer::RequestPiece(Connection& c) {
  c.pieceDue = true;
  ++handedOver_;
  lastHandover_ = Clock::now();
  pool_->Submit([this, token = c.token, source = c.source] {
    std::string_view piece = source->Next();
    Post({token, {}, nullptr, source, piece});
  });
}

void HttpServer::Refuse(Connection& c, int status) {
  HttpResponse r = refusal_(status, c.reader.request());
  // What was read of it goes now, and its room with it.
  c.reader.Reset();
  c.waitsForRoom = false;
  ReleaseBody(c);
  c.in.clear();
  Queue(c, r, c.reader.request(), false);
  Flush(c);
}

void HttpServer::Queue(Connection& c, const HttpResponse& r, const HttpRequest& req,
                       bool keepAlive) {
  Outgoing answer = Prepare(r, req, keepAlive && !stopping_);
  KeepBody(answer);
  Install(c, std::move(answer));
}

// Touches nothing of the loop's: workers call it too.
HttpServer::Outgoing HttpServer::Prepare(const HttpResponse& r, const HttpRequest& req,
                                         bool keepAlive) const {
  bool headOnly = req.method == "HEAD";
  // Without chunks the connection's end ends the body.
  if (r.source && !headOnly && !req.http11) keepAlive = false;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options_.idleTimeout).count();
  Outgoing answer;
  answer.head = ResponseHead(r, keepAlive, static_cast<int>(seconds), req.http11);
  answer.owner = r.owner;
  answer.body = headOnly ? std::string_view() : r.body;
  answer.source = headOnly ? nullptr : r.source;
  answer.chunks = req.http11;
  answer.closeAfter = !keepAlive;
  return answer;
}

// A body that nothing keeps alive is copied before its maker goes.
void HttpServer::KeepBody(Outgoing& answer) {
  if (answer.owner || answer.body.empty()) return;
  auto copy = std::make_shared<const std::string>(answer.body);
  answer.body = *copy;
  answer.owner = std::move(copy);
}

// Sends what the socket takes now of a whole answer, from the worker that
// made it; the loop sends the rest.
void HttpServer::SendAhead(int fd, Outgoing& answer) {
  if (answer.source) return;
  for (size_t turn = 0; turn < kWriteTurn && !(answer.head.empty() && answer.body.empty());) {
    net::IoResult r = net::Send(fd, answer.head, answer.body);
    if (r.status == net::Io::WouldBlock) return;
    if (r.status != net::Io::Moved) {
      answer.failed = true;
      return;
    }
    size_t fromHead = std::min(r.bytes, answer.head.size());
    answer.head.erase(0, fromHead);
    answer.body.remove_prefix(r.bytes - fromHead);
    turn += r.bytes;
  }
}

void HttpServer::Install(Connection& c, Outgoing answer) {
  c.out += answer.head;
  c.owner = std::move(answer.owner);
  c.body = answer.body;
  c.source = std::move(answer.source);
  c.chunks = answer.chunks;
  c.closeAfter = answer.closeAfter;
  c.phase = Connection::Phase::Answering;
  SetDeadline(c, Clock::now() + options_.readTimeout);
}

// The source's next piece as the body to send, behind its chunk's line;
// after the last, the chunks' end.
void HttpServer::NextPiece(Connection& c) {
  TakePiece(c, c.source->Next());
}

void HttpServer::TakePiece(Connection& c, std::string_view piece) {
  if (piece.empty()) {
    if (c.chunks) c.out += "0\r\n\r\n";
    c.source.reset();
    return;
  }
  if (c.chunks) c.out += ChunkHead(piece.size());
  c.body = piece;
  c.needsChunkEnd = c.chunks;
}

// Sends what is due; true once all of it went. An answer that goes out
// whole ends the exchange.
bool HttpServer::Flush(Connection& c) {
  bool madePiece = false;
  for (size_t turn = 0; !c.out.empty() || !c.body.empty() || c.source;) {
    if (turn >= kWriteTurn) return false;
    if (c.out.empty() && c.body.empty()) {
      // One piece a turn: making one is work, and the others wait for it.
      if (madePiece || c.pieceDue) return false;
      madePiece = true;
      // A chunk's data is followed by its line end.
      if (c.needsChunkEnd) c.out += "\r\n";
      c.needsChunkEnd = false;
      if (pool_) {
        RequestPiece(c);
      } else {
        NextPiece(c);
      }
      continue;
    }
    net::IoResult r = net::Send(c.fd, c.out, c.body);
    if (r.status == net::Io::WouldBlock) return false;
    if (r.status != net::Io::Moved) {
      Close(c);
      return false;
    }
    size_t fromHead = std::min(r.bytes, c.out.size());
    c.out.erase(0, fromHead);
    c.body.remove_prefix(r.bytes - fromHead);
    turn += r.bytes;
    // Only an answer's progress moves its deadline, never that of a request
    // still being read.
    if (c.phase == Connection::Phase::Answering)
      SetDeadline(c, Clock::now() + options_.readTimeout);
  }
  c.owner.reset();
  if (c.phase == Connection::Phase::Answering) AnswerSent(c);
  return true;
}

void HttpServer::AnswerSent(Connection& c) {
  if (c.closeAfter) return BeginClosing(c);
  c.reader.Reset();
  c.phase = Connection::Phase::Idle;
  c.idleSince = Clock::now();
  SetDeadline(c, c.idleSince + options_.idleTimeout);
  if (c.in.empty()) std::string().swap(c.in);
}

void HttpServer::BeginClosing(Connection& c) {
  if (c.peerDone) return Close(c);
  net::ShutdownWrite(c.fd);
  c.phase = Connection::Phase::Closing;
  std::string().swap(c.in);
  c.idleSince = Clock::now();
  SetDeadline(c, c.idleSince + std::min<std::chrono::milliseconds>(kLinger, options_.readTimeout));
  UpdateWatch(c);
}

void HttpServer::Close(Connection& c) {
  if (c.closed) return;
  poller_->Forget(c.fd);
  net::Close(c.fd);
  c.closed = true;
  c.source.reset();
  c.pieceDue = false;
  // A handler still holds the body: its room is let go when it is done.
  if (c.phase == Connection::Phase::Handling && c.reserved > 0) {
    heldByHandlers_[c.token] = c.reserved;
    c.reserved = 0;
  }
  ReleaseBody(c);
  c.owner.reset();
  closed_.push_back(c.token);
  // A descriptor is free again, and room for another connection.
  if (!listening_ && listenFd_ >= 0 && !stop_) WatchListener(true);
}

void HttpServer::Abandon(Connection& c) {
  poller_->Forget(c.fd);
  c.watched = false;
  c.abandoned = true;
}

void HttpServer::EraseClosedConnections() {
  for (uint64_t token : closed_) connections_.erase(token);
  closed_.clear();
}

void HttpServer::SetDeadline(Connection& c, Clock::time_point t) {
  c.deadline = t;
  nextDeadline_ = std::min(nextDeadline_, t);
}

void HttpServer::Expire(Clock::time_point now) {
  if (now < nextDeadline_) return;
  nextDeadline_ = stopping_ ? stopBy_ : Clock::time_point::max();
  if (!listening_ && listenFd_ >= 0 && !stop_) {
    if (acceptRetry_ <= now) {
      WatchListener(true);
    } else {
      nextDeadline_ = acceptRetry_;
    }
  }
  for (auto& [token, cp] : connections_) {
    Connection& c = *cp;
    if (c.closed) continue;
    // A handler's time is its own: the connection waits for its answer.
    if (c.phase == Connection::Phase::Handling) continue;
    if (c.deadline <= now) {
      // A request begun and not whole gets an answer (a body that waited
      // for room in vain, 503); anything else ends.
      if (c.phase == Connection::Phase::Reading) {
        Refuse(c, c.waitsForRoom ? 503 : 408);
        UpdateWatch(c);
      } else {
        Close(c);
      }
    }
    if (!c.closed) nextDeadline_ = std::min(nextDeadline_, c.deadline);
  }
}

void HttpServer::UpdateWatch(Connection& c) {
  if (c.closed || c.abandoned) return;
  bool busy = c.phase == Connection::Phase::Handling || c.phase == Connection::Phase::Answering;
  bool read = !busy && !c.peerDone && !c.waitsForRoom && !stopping_;
  if (c.phase == Connection::Phase::Handling && !c.holdReads && !stopping_) read = c.watchRead;
  bool write = !c.out.empty() || !c.body.empty() || (c.source && !c.pieceDue);
  if (c.watched && read == c.watchRead && write == c.watchWrite) return;
  if (poller_->Watch(c.fd, c.token, read, write)) return Close(c);
  c.watched = true;
  c.watchRead = read;
  c.watchWrite = write;
}

}  // namespace morva::httpd
