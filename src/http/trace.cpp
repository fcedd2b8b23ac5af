#include "http/trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/io.h"
#include "http/trace_text.h"

namespace morva::http {
namespace {

using Clock = std::chrono::steady_clock;

// "1.315ms": what a block says of the time taken.
std::string milliseconds(Clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3fms", std::chrono::duration<double, std::milli>(d).count());
  return text;
}

// What is kept of one side's body: its first bytes and its length.
struct bodySeen {
  std::string start;
  uint64_t total = 0;

  void Add(const char* data, size_t n) {
    start.append(data, std::min(n, kTraceBodyLimit - start.size()));
    total += n;
  }
};

// One exchange, from the request to the end of its answer; the block is
// written once.
class exchange {
 public:
  exchange(std::shared_ptr<const TraceRules> rules, const Request& req)
      : rules_(std::move(rules)),
        start_(Clock::now()),
        method_(req.method),
        url_(req.url.String()),
        id_(rules_->exchangeId ? rules_->exchangeId(req) : ""),
        sentHeader_(req.header) {}

  bodySeen& sent() { return sent_; }
  bodySeen& received() { return received_; }

  void Answered(const Response& resp) {
    answeredAt_ = Clock::now();
    answered_ = true;
    status_ = resp.statusCode;
    answerHeader_ = resp.header;
    answerLength_ = resp.contentLength;
  }
  // The answer's body was read to its end.
  void Complete() { complete_ = true; }

  // Writes the block; failure is why the exchange ended early, if it did.
  void Finish(const std::string& failure = "") {
    if (written_) return;
    written_ = true;
    std::string b = block(failure, Clock::now());
    if (rules_->write) rules_->write(b);
  }

 private:
  std::string block(const std::string& failure, Clock::time_point end) const {
    std::string b = "* " + EscapeTraceLine(method_ + " " + url_) + "\n";
    if (!id_.empty()) b += "* request id: " + EscapeTraceLine(id_) + "\n";
    appendHeaders(b, '>', sentHeader_);
    AppendTraceBody(b, '>', sentHeader_.Get("Content-Type"), sent_.start, sent_.total,
                    rules_->hidesMember);
    if (answered_) {
      b += "< " + std::to_string(status_) + "\n";
      appendHeaders(b, '<', answerHeader_);
      AppendTraceBody(b, '<', answerHeader_.Get("Content-Type"), received_.start, received_.total,
                      rules_->hidesMember);
    }
    b += "* ";
    if (answered_) b += "answered in " + milliseconds(answeredAt_ - start_) + ", ";
    if (failure.empty()) {
      b += "done in " + milliseconds(end - start_);
    } else {
      b += "failed after " + milliseconds(end - start_) + ": " + EscapeTraceLine(failure);
    }
    b += "; " + std::to_string(sent_.total) + " bytes sent, " + std::to_string(received_.total) +
         " received";
    bool whole = complete_ ||
                 (answerLength_ >= 0 && received_.total == static_cast<uint64_t>(answerLength_));
    if (answered_ && failure.empty() && !whole) b += ", the rest left unread";
    return b + "\n";
  }

  void appendHeaders(std::string& b, char marker, const Header& header) const {
    for (const auto& [name, values] : header.entries()) {
      for (const std::string& value : values) {
        std::string shown = rules_->showHeader ? rules_->showHeader(name, value) : value;
        b += marker;
        b += ' ';
        shown.insert(0, name + ": ");
        b += EscapeTraceLine(shown);
        b += '\n';
      }
    }
  }

  std::shared_ptr<const TraceRules> rules_;
  Clock::time_point start_, answeredAt_;
  std::string method_, url_, id_;
  Header sentHeader_, answerHeader_;
  bodySeen sent_, received_;
  bool answered_ = false, complete_ = false, written_ = false;
  int status_ = 0;
  int64_t answerLength_ = kUnknownLength;
};

// The request's body, kept a note of as the transport reads it.
class sentBody final : public Body {
 public:
  sentBody(std::shared_ptr<exchange> x, std::unique_ptr<Body> inner)
      : x_(std::move(x)), inner_(std::move(inner)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    Result<size_t> got = inner_->Read(buf, n);
    x_->sent().Add(buf, got.value);
    return got;
  }
  Error Close() override { return inner_->Close(); }

 private:
  std::shared_ptr<exchange> x_;
  std::unique_ptr<Body> inner_;
};

// The answer's body, kept a note of as the caller reads it; its end, a
// failure or closing writes the block. Aborting is passed on, from any
// thread, as the body it wraps allows.
class receivedBody final : public AbortableBody {
 public:
  receivedBody(std::shared_ptr<exchange> x, std::unique_ptr<Body> inner)
      : x_(std::move(x)),
        inner_(std::move(inner)),
        abortable_(dynamic_cast<AbortableBody*>(inner_.get())) {}
  ~receivedBody() override { x_->Finish(); }

  Result<size_t> Read(char* buf, size_t n) override {
    Result<size_t> got = inner_->Read(buf, n);
    x_->received().Add(buf, got.value);
    if (got.err.Is(ErrEOF)) {
      x_->Complete();
      x_->Finish();
    } else if (got.err) {
      x_->Finish(got.err.Text());
    }
    return got;
  }
  Error Close() override {
    x_->Finish();
    return inner_->Close();
  }
  void Abort() override {
    if (abortable_ != nullptr) abortable_->Abort();
  }

 private:
  std::shared_ptr<exchange> x_;
  std::unique_ptr<Body> inner_;
  AbortableBody* abortable_;
};

}  // namespace

TraceTransport::TraceTransport(std::shared_ptr<Transport> inner, TraceRules rules)
    : inner_(std::move(inner)), rules_(std::make_shared<const TraceRules>(std::move(rules))) {}

Result<ResponsePtr> TraceTransport::RoundTrip(Request& req) {
  auto x = std::make_shared<exchange>(rules_, req);
  if (req.body) req.body = std::make_unique<sentBody>(x, std::move(req.body));
  Result<ResponsePtr> res = inner_->RoundTrip(req);
  if (res.err || !res.value) {
    x->Finish(res.err ? res.err.Text() : "no answer");
    return res;
  }
  x->Answered(*res.value);
  if (!res.value->body) {
    x->Finish();
    return res;
  }
  res.value->body = std::make_unique<receivedBody>(x, std::move(res.value->body));
  return res;
}

}  // namespace morva::http
