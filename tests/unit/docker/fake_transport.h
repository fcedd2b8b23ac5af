// Test doubles of the HTTP layer: bodies over fixed text and a transport
// that answers from a script and records what it was sent.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/io.h"
#include "http/message.h"

namespace morva::docker::testing {

// Serves text in reads of at most chunk bytes, then err (EOF by default).
class TextBody : public http::Body {
 public:
  explicit TextBody(std::string text, size_t chunk = 1 << 20, Error end = ErrEOF)
      : text_(std::move(text)), chunk_(chunk), end_(std::move(end)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    size_t take = std::min({n, chunk_, text_.size() - pos_});
    if (take == 0) return {0, end_};
    text_.copy(buf, take, pos_);
    pos_ += take;
    return take;
  }
  Error Close() override {
    closed = true;
    return {};
  }
  bool closed = false;

 private:
  std::string text_;
  size_t chunk_;
  size_t pos_ = 0;
  Error end_;
};

struct SeenRequest {
  std::string method;
  std::string path;
  std::string query;
  http::Header header;
};

class FakeTransport : public http::Transport, public http::RequestCanceler {
 public:
  using Handler = std::function<Result<http::ResponsePtr>(http::Request&, FakeTransport&)>;

  void Then(Handler handler) { handlers_.push_back(std::move(handler)); }
  // Answers the next request with status and body.
  void ThenRespond(int status, const std::string& body,
                   const std::string& contentType = "application/json") {
    Then([status, body, contentType](http::Request&, FakeTransport&) -> Result<http::ResponsePtr> {
      auto resp = std::make_unique<http::Response>();
      resp->statusCode = status;
      resp->header.Set("Content-Type", contentType);
      resp->body = std::make_unique<TextBody>(body);
      return resp;
    });
  }

  Result<http::ResponsePtr> RoundTrip(http::Request& req) override {
    seen.push_back({req.method, req.url.path, req.url.rawQuery, req.header});
    if (handlers_.empty()) return NewError("unexpected request " + req.url.path);
    Handler handler = std::move(handlers_.front());
    handlers_.pop_front();
    return handler(req, *this);
  }

  void CancelRequest(const http::Request&) override {
    std::lock_guard lock(mu_);
    cancelled_ = true;
    cv_.notify_all();
  }
  // Blocks until a request is cancelled.
  void WaitCancelled() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return cancelled_; });
  }
  bool cancelled() {
    std::lock_guard lock(mu_);
    return cancelled_;
  }
  bool exhausted() const { return handlers_.empty(); }

  std::vector<SeenRequest> seen;

 private:
  std::deque<Handler> handlers_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool cancelled_ = false;
};

// A stream that serves its text and then blocks until the transport is
// told to cancel, like a transfer the daemon is still working on.
class StallingBody : public http::Body {
 public:
  StallingBody(FakeTransport& transport, std::string text)
      : transport_(transport), text_(std::move(text)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (!text_.empty()) {
      size_t take = std::min(n, text_.size());
      text_.copy(buf, take);
      text_.erase(0, take);
      return take;
    }
    transport_.WaitCancelled();
    return {0, NewError("connection closed")};
  }
  Error Close() override { return {}; }

 private:
  FakeTransport& transport_;
  std::string text_;
};

}  // namespace morva::docker::testing
