#include "rpc/client.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "chrono/time.h"
#include "http/bytes_reader.h"
#include "http/context_body.h"
#include "httpclient/curl_transport.h"
#include "xlog/xlog.h"

#ifndef MORVA_USER_AGENT
#define MORVA_USER_AGENT "kelvo-rpc-cpp/1.0"
#endif

namespace morva::rpc {
namespace {

using namespace std::chrono_literals;

// A cancel that reaches the transport before the request does is not
// remembered there, so the caller repeats it until the worker reports.
constexpr auto kCancelRepeat = 20ms;

// The worker's notice and the context's, whichever comes first.
struct Signal {
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  bool ctxDone = false;

  void Post(bool Signal::*which) {
    {
      std::lock_guard<std::mutex> lock(mu);
      this->*which = true;
    }
    cv.notify_all();
  }
};

bool MoreThanASecondApart(const Time& start, const Time& now) {
  int64_t ns = (now.Unix() - start.Unix()) * 1000000000 + (now.Nanosecond() - start.Nanosecond());
  return ns > 1000000000;
}

Result<http::Request> NewRequest(std::string_view method, std::string_view url) {
  auto u = http::Url::Parse(url);
  if (u.err) return u.err;
  http::Request req;
  req.method = std::string(method);
  req.url = std::move(*u);
  return req;
}

}  // namespace

const std::string UserAgent = MORVA_USER_AGENT;

std::pair<http::RequestCanceler*, bool> GetRequestCanceler(http::Transport* t) {
  http::RequestCanceler* c = http::FindRequestCanceler(t);
  return {c, c != nullptr};
}

Result<http::ResponsePtr> Client::Do(ContextPtr ctx, http::Request& req) const {
  if (!ctx) ctx = Context::Background();
  xlog::LoggerPtr logger = xlog::FromContextSafe(ctx);
  req.header.Set("X-Reqid", logger->ReqId());
  if (req.header.Get("User-Agent").empty()) req.header.Set("User-Agent", UserAgent);

  std::shared_ptr<http::Transport> fallback;
  http::Transport* t = http_->transport();
  if (t == nullptr) t = (fallback = httpclient::DefaultTransport()).get();
  if (ctx->Done()) return ctx->Err();

  auto [canceler, found] = GetRequestCanceler(t);
  Result<http::ResponsePtr> resp =
      found ? SendCancellable(ctx, *logger, *canceler, req) : http_->Do(req);
  if (resp.err) return resp;
  // The context also holds while the answer is read: a deadline ends a
  // body that stops arriving as it ends the wait for the head.
  if (found) resp.value->body = http::BindToContext(ctx, std::move(resp.value->body));
  const auto& logs = resp.value->header.Values("X-Log");
  if (!logs.empty()) logger->Xput(logs);
  return resp;
}

Result<http::ResponsePtr> Client::SendCancellable(const ContextPtr& ctx, xlog::Logger& logger,
                                                  http::RequestCanceler& canceler,
                                                  http::Request& req) const {
  auto signal = std::make_shared<Signal>();
  Result<http::ResponsePtr> slot;
  const Time start = Time::Now();
  std::thread worker([&, signal] {
    Time now = Time::Now();
    if (MoreThanASecondApart(start, now)) {
      logger.Errorf("start at %v, do at %v", start, now);
    }
    slot = http_->Do(req);
    signal->Post(&Signal::finished);
  });
  DoneSubscription onDone = ctx->OnDone([signal] { signal->Post(&Signal::ctxDone); });

  std::unique_lock<std::mutex> lock(signal->mu);
  signal->cv.wait(lock, [&] { return signal->finished || signal->ctxDone; });
  bool cancelled = !signal->finished;
  while (!signal->finished) {
    lock.unlock();
    canceler.CancelRequest(req);
    lock.lock();
    signal->cv.wait_for(lock, kCancelRepeat, [&] { return signal->finished; });
  }
  lock.unlock();
  worker.join();
  if (!cancelled) return slot;
  // The cancellation is the result; the answer that came anyway is dropped.
  if (!slot.err && slot.value) IgnoreError(slot.value->body->Close());
  return Result<http::ResponsePtr>(std::move(slot.value), ctx->Err());
}

Result<http::ResponsePtr> Client::DoRequest(const ContextPtr& ctx, std::string_view method,
                                            std::string_view url) const {
  auto req = NewRequest(method, url);
  if (req.err) return req.err;
  return Do(ctx, *req);
}

Result<http::ResponsePtr> Client::DoRequestWith(const ContextPtr& ctx, std::string_view method,
                                                std::string_view url, std::string_view bodyType,
                                                std::unique_ptr<http::Body> body,
                                                int64_t bodyLength) const {
  auto req = NewRequest(method, url);
  if (req.err) return req.err;
  req->header.Set("Content-Type", std::string(bodyType));
  req->body = std::move(body);
  req->contentLength = bodyLength;
  return Do(ctx, *req);
}

Result<http::ResponsePtr> Client::DoRequestWithEncoded(const ContextPtr& ctx,
                                                       std::string_view method,
                                                       std::string_view url,
                                                       std::string json) const {
  auto length = static_cast<int64_t>(json.size());
  return DoRequestWith(ctx, method, url, "application/json",
                       std::make_unique<http::Reader>(std::move(json)), length);
}

Error Client::Call(const ContextPtr& ctx, const Target& result, std::string_view method,
                   std::string_view url) const {
  if (method == "HEAD" || method == "GET" || method == "DELETE") {
    return Finish(ctx, result, DoRequest(ctx, method, url));
  }
  return CallWith(ctx, result, method, url, "application/x-www-form-urlencoded", nullptr, 0);
}

Error Client::CallWith(const ContextPtr& ctx, const Target& result, std::string_view method,
                       std::string_view url, std::string_view bodyType,
                       std::unique_ptr<http::Body> body, int64_t bodyLength) const {
  return Finish(ctx, result,
                DoRequestWith(ctx, method, url, bodyType, std::move(body), bodyLength));
}

Error Client::Finish(const ContextPtr& ctx, const Target& result, Result<http::ResponsePtr> resp) {
  if (resp.err) return resp.err;
  return CallRet(ctx, result, *resp.value);
}

}  // namespace morva::rpc
