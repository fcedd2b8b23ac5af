#include "base/context.h"

namespace morva {

const Error ErrCanceled = NewError("context canceled");
const Error ErrDeadlineExceeded = NewError("context deadline exceeded");

DoneSubscription::DoneSubscription(std::weak_ptr<Context> ctx,
                                   std::list<std::function<void()>>::iterator it)
    : ctx_(std::move(ctx)), it_(it), active_(true) {}

DoneSubscription::DoneSubscription(DoneSubscription&& other) noexcept
    : ctx_(std::move(other.ctx_)), it_(other.it_), active_(other.active_) {
  other.active_ = false;
}

DoneSubscription& DoneSubscription::operator=(DoneSubscription&& other) noexcept {
  if (this != &other) {
    Reset();
    ctx_ = std::move(other.ctx_);
    it_ = other.it_;
    active_ = other.active_;
    other.active_ = false;
  }
  return *this;
}

DoneSubscription::~DoneSubscription() {
  Reset();
}

void DoneSubscription::Reset() {
  if (!active_) return;
  active_ = false;
  if (auto ctx = ctx_.lock()) ctx->Unsubscribe(it_);
}

ContextPtr Context::Background() {
  static const ContextPtr background = std::make_shared<Context>(PrivateTag{});
  return background;
}

ContextPtr Context::Derive(const ContextPtr& parent) {
  auto child = std::make_shared<Context>(PrivateTag{});
  child->parent_ = parent ? parent : Background();
  child->deadline_ = child->parent_->deadline_;
  std::weak_ptr<Context> weak = child;
  child->parentLink_ = child->parent_->OnDone([weak, p = child->parent_.get()] {
    if (auto c = weak.lock()) c->Finish(p->Err());
  });
  return child;
}

std::pair<ContextPtr, CancelFunc> Context::WithCancel(const ContextPtr& parent) {
  auto ctx = Derive(parent);
  std::weak_ptr<Context> weak = ctx;
  return {ctx, [weak] {
            if (auto c = weak.lock()) c->Finish(ErrCanceled);
          }};
}

std::pair<ContextPtr, CancelFunc> Context::WithDeadline(const ContextPtr& parent,
                                                        Clock::time_point deadline) {
  auto [ctx, cancel] = WithCancel(parent);
  if (!ctx->deadline_ || deadline < *ctx->deadline_) {
    ctx->deadline_ = deadline;
    ctx->StartTimer(deadline);
  }
  return {ctx, cancel};
}

std::pair<ContextPtr, CancelFunc> Context::WithTimeout(const ContextPtr& parent,
                                                       Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

ContextPtr Context::WithValue(const ContextPtr& parent, const void* key,
                              std::shared_ptr<void> value) {
  auto ctx = Derive(parent);
  ctx->key_ = key;
  ctx->value_ = std::move(value);
  return ctx;
}

Context::~Context() {
  {
    std::lock_guard lock(mu_);
    stopTimer_ = true;
  }
  cv_.notify_all();
  if (timer_.joinable()) {
    if (timer_.get_id() == std::this_thread::get_id()) {
      timer_.detach();
    } else {
      timer_.join();
    }
  }
}

void Context::StartTimer(Clock::time_point deadline) {
  // The timer holds only a weak reference so that dropping the last owner
  // ends it; the destructor wakes and joins it.
  std::weak_ptr<Context> weak = weak_from_this();
  Context* self = this;
  timer_ = std::thread([weak, self, deadline] {
    {
      std::unique_lock lock(self->mu_);
      self->cv_.wait_until(lock, deadline, [self] { return self->stopTimer_ || self->err_; });
      if (self->stopTimer_ || self->err_) return;
    }
    if (auto c = weak.lock()) c->Finish(ErrDeadlineExceeded);
  });
}

void Context::Finish(const Error& reason) {
  std::list<std::function<void()>> callbacks;
  {
    std::lock_guard lock(mu_);
    if (err_) return;
    err_ = reason ? reason : ErrCanceled;
    callbacks.swap(callbacks_);
  }
  cv_.notify_all();
  for (auto& fn : callbacks) fn();
}

bool Context::Done() const {
  std::lock_guard lock(mu_);
  return static_cast<bool>(err_);
}

Error Context::Err() const {
  std::lock_guard lock(mu_);
  return err_;
}

std::optional<Clock::time_point> Context::Deadline() const {
  return deadline_;
}

std::shared_ptr<void> Context::Value(const void* key) const {
  for (const Context* c = this; c != nullptr; c = c->parent_.get()) {
    if (c->key_ == key && c->value_) return c->value_;
  }
  return nullptr;
}

void Context::Wait() const {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return static_cast<bool>(err_); });
}

bool Context::WaitFor(Clock::duration timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [this] { return static_cast<bool>(err_); });
}

DoneSubscription Context::OnDone(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (!err_) {
      callbacks_.push_back(std::move(fn));
      return DoneSubscription(weak_from_this(), std::prev(callbacks_.end()));
    }
  }
  fn();
  return {};
}

void Context::Unsubscribe(std::list<std::function<void()>>::iterator it) {
  std::lock_guard lock(mu_);
  // After Finish the list was swapped out and the iterator belongs to a
  // finished batch; only erase while the callback is still pending.
  if (err_) return;
  callbacks_.erase(it);
}

}  // namespace morva
