#include "http/context_body.h"

namespace morva::http {
namespace {

class contextBody final : public Body {
 public:
  contextBody(ContextPtr ctx, std::unique_ptr<Body> inner)
      : ctx_(std::move(ctx)), inner_(std::move(inner)) {
    // The callback may still run on the cancelling thread after Close
    // dropped the subscription, so it shares the body it aborts.
    if (auto abortable = std::dynamic_pointer_cast<AbortableBody>(inner_)) {
      done_ = ctx_->OnDone([abortable] { abortable->Abort(); });
    }
  }
  ~contextBody() override { IgnoreError(Close()); }  // nobody is left to tell

  Result<size_t> Read(char* buf, size_t n) override {
    if (Error err = ctx_->Err()) return Result<size_t>(0, err);
    Result<size_t> got = inner_->Read(buf, n);
    // An abandoned exchange fails in its own words, or may even look like
    // the end of the body.
    if (got.err && ctx_->Done()) return Result<size_t>(got.value, ctx_->Err());
    return got;
  }

  Error Close() override {
    if (closed_) return {};
    closed_ = true;
    done_ = DoneSubscription();
    return inner_->Close();
  }

 private:
  ContextPtr ctx_;
  std::shared_ptr<Body> inner_;
  DoneSubscription done_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<Body> BindToContext(ContextPtr ctx, std::unique_ptr<Body> body) {
  return std::make_unique<contextBody>(std::move(ctx), std::move(body));
}

}  // namespace morva::http
