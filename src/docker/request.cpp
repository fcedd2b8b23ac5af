#include "docker/request.h"

#include "base/io.h"

namespace morva::docker {
namespace {

// Owns the request while its response is read, since a transport cancels
// a streaming body through the request it belongs to.
class ContextBody final : public http::Body {
 public:
  ContextBody(ContextPtr ctx, http::RequestCanceler* canceler, std::unique_ptr<http::Request> req,
              std::unique_ptr<http::Body> inner)
      : ctx_(std::move(ctx)), req_(std::move(req)), inner_(std::move(inner)) {
    if (canceler) {
      http::Request* r = req_.get();
      sub_ = ctx_->OnDone([canceler, r] { canceler->CancelRequest(*r); });
    }
  }
  ~ContextBody() override { Close(); }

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
  std::unique_ptr<http::Request> req_;
  std::unique_ptr<http::Body> inner_;
  DoneSubscription sub_;
  bool closed_ = false;
};

}  // namespace

Result<http::ResponsePtr> SendWithContext(const ContextPtr& ctx, http::Transport& transport,
                                          std::unique_ptr<http::Request> req) {
  if (auto err = ctx->Err()) return err;
  auto* canceler = dynamic_cast<http::RequestCanceler*>(&transport);
  Result<http::ResponsePtr> res;
  {
    DoneSubscription sub;
    if (canceler) {
      http::Request* r = req.get();
      sub = ctx->OnDone([canceler, r] { canceler->CancelRequest(*r); });
    }
    res = transport.RoundTrip(*req);
  }
  if (ctx->Done()) {
    if (res.ok() && res.value && res.value->body) res.value->body->Close();
    return ctx->Err();
  }
  if (!res.ok()) return res.err;
  auto& resp = res.value;
  resp->body = std::make_unique<ContextBody>(ctx, canceler, std::move(req), std::move(resp->body));
  return std::move(resp);
}

Result<std::string> ReadAll(http::Body& body) {
  std::string out;
  char buf[16 * 1024];
  for (;;) {
    auto got = body.Read(buf, sizeof buf);
    out.append(buf, got.value);
    if (got.err.Is(ErrEOF)) return out;
    if (got.err) return got.err;
  }
}

}  // namespace morva::docker
