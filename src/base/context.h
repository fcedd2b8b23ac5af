// The request context: cancellation, deadlines and request-scoped values.
// A context is shared (ContextPtr); children observe their parent, so
// cancelling a parent cancels every context derived from it. All operations
// are safe to call from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/error.h"

namespace morva {

class Context;
using ContextPtr = std::shared_ptr<Context>;
using Clock = std::chrono::system_clock;
using CancelFunc = std::function<void()>;

// "context canceled" and "context deadline exceeded".
extern const Error ErrCanceled;
extern const Error ErrDeadlineExceeded;

// Keeps a done-callback registered while alive.
class DoneSubscription {
 public:
  DoneSubscription() = default;
  DoneSubscription(std::weak_ptr<Context> ctx, std::list<std::function<void()>>::iterator it);
  DoneSubscription(DoneSubscription&& other) noexcept;
  DoneSubscription& operator=(DoneSubscription&& other) noexcept;
  DoneSubscription(const DoneSubscription&) = delete;
  DoneSubscription& operator=(const DoneSubscription&) = delete;
  ~DoneSubscription();

 private:
  void Reset();
  std::weak_ptr<Context> ctx_;
  std::list<std::function<void()>>::iterator it_;
  bool active_ = false;
};

class Context : public std::enable_shared_from_this<Context> {
 public:
  // Never done, holds no values.
  static ContextPtr Background();
  static std::pair<ContextPtr, CancelFunc> WithCancel(const ContextPtr& parent);
  static std::pair<ContextPtr, CancelFunc> WithDeadline(const ContextPtr& parent,
                                                        Clock::time_point deadline);
  static std::pair<ContextPtr, CancelFunc> WithTimeout(const ContextPtr& parent,
                                                       Clock::duration timeout);
  // A child carrying value under key. Keys are addresses private to their
  // owner, so values of different owners never collide.
  static ContextPtr WithValue(const ContextPtr& parent, const void* key,
                              std::shared_ptr<void> value);

  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool Done() const;
  // Why the context is done; empty while it is not.
  Error Err() const;
  std::optional<Clock::time_point> Deadline() const;
  // The nearest value stored under key, or null.
  std::shared_ptr<void> Value(const void* key) const;

  // Blocks until done.
  void Wait() const;
  // Blocks until done or until timeout passes; true when done.
  bool WaitFor(Clock::duration timeout) const;
  // Calls fn once when the context becomes done (at once, on this thread,
  // when it already is). The call happens on the cancelling thread.
  [[nodiscard]] DoneSubscription OnDone(std::function<void()> fn);

 private:
  struct PrivateTag {};

 public:
  explicit Context(PrivateTag) {}

 private:
  friend class DoneSubscription;
  static ContextPtr Derive(const ContextPtr& parent);
  void Finish(const Error& reason);
  void StartTimer(Clock::time_point deadline);
  void Unsubscribe(std::list<std::function<void()>>::iterator it);

  ContextPtr parent_;
  DoneSubscription parentLink_;
  const void* key_ = nullptr;
  std::shared_ptr<void> value_;
  std::optional<Clock::time_point> deadline_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  Error err_;
  std::list<std::function<void()>> callbacks_;
  std::thread timer_;
  bool stopTimer_ = false;
};

}  // namespace morva
