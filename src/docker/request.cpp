#include "docker/request.h"

#include "base/io.h"
#include "http/read_up_to.h"

namespace morva::docker {
namespace {

// Keeps the cancellation of the request armed while its response is read,
// since a transport abandons a streaming body through its request.
class ContextBody final : public http::Body {
 public:
  ContextBody(ContextPtr ctx, DoneSubscription sub, std::unique_ptr<http::Body> inner)
      : ctx_(std::move(ctx)), sub_(std::move(sub)), inner_(std::move(inner)) {}
  ~ContextBody() override { IgnoreError(Close()); }  // nobody is left to tell

  Result<size_t> Read(char* buf, size_t n) override {
    if (auto err = ctx_->Err()) return err;
    auto got = inner_->Read(buf, n);
    // An abandoned transfer may look like a clean end of the stream.
    if (ctx_->Done()) return ctx_->Err();
    return got;
  }

  Error Close() override {
    if (closed_) return {};
    closed_ = true;
    Error err = inner_->Close();
    sub_ = DoneSubscription();
    return err;
  }

 private:
  ContextPtr ctx_;
  DoneSubscription sub_;
  std::unique_ptr<http::Body> inner_;
  bool closed_ = false;
};

// The callback may still run on the cancelling thread after its
// subscription is dropped, so it owns what it touches: the chain, through
// its first transport, and the request.
DoneSubscription armCancel(const ContextPtr& ctx, const std::shared_ptr<http::Transport>& transport,
                           const std::shared_ptr<http::Request>& req) {
  http::RequestCanceler* canceler = http::FindRequestCanceler(transport.get());
  if (canceler == nullptr) return {};
  return ctx->OnDone([transport, canceler, req] { canceler->CancelRequest(*req); });
}

}  // namespace

Result<http::ResponsePtr> SendWithContext(const ContextPtr& ctx,
                                          const std::shared_ptr<http::Transport>& transport,
                                          const std::shared_ptr<http::Request>& req) {
  if (auto err = ctx->Err()) return err;
  DoneSubscription sub = armCancel(ctx, transport, req);
  Result<http::ResponsePtr> res = transport->RoundTrip(*req);
  if (ctx->Done()) {
    // The context's error is the result; the abandoned answer is dropped.
    if (res.ok() && res.value && res.value->body) IgnoreError(res.value->body->Close());
    return ctx->Err();
  }
  if (!res.ok()) return res.err;
  auto& resp = res.value;
  resp->body = std::make_unique<ContextBody>(ctx, std::move(sub), std::move(resp->body));
  return std::move(resp);
}

Result<std::string> ReadAll(http::Body& body) {
  bool more = false;
  auto text = http::ReadUpTo(body, kAnswerLimit, more);
  if (more) return NewError("the Docker daemon's answer is larger than 1 MiB");
  return text;
}

}  // namespace morva::docker
