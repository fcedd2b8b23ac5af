/*
 * Checks that a body bound to a context ends with the context's error instead of its own, and that
 * closing it cuts the tie. The fake body blocks in Read until Abort wakes it, so a blocked read
 * can finish just because the context was done. Abort calls are counted in an atomic owned by the
 * test, since BindToContext takes the body itself; the count tells a body that was aborted from
 * one left alone.
 */
#include "http/context_body.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "base/io.h"

namespace morva::http {
namespace {

using namespace std::chrono_literals;

// Hands out "x" once, then blocks until it is aborted.
class BlockingBody final : public AbortableBody {
 public:
  explicit BlockingBody(std::atomic<int>& aborts) : aborts_(aborts) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (n > 0 && !gaveOne_) {
      gaveOne_ = true;
      buf[0] = 'x';
      return size_t{1};
    }
    std::unique_lock lock(mu_);
    // The flag is checked under mu_ before sleeping, so an Abort that came first is seen and Read
    // returns at once.
    cv_.wait(lock, [this] { return aborted_; });
    return Result<size_t>(0, NewError("Get \"http://h/\": request canceled"));
  }
  Error Close() override {
    ++closes;
    return {};
  }
  void Abort() override {
    ++aborts_;
    std::lock_guard lock(mu_);
    aborted_ = true;
    cv_.notify_all();
  }
  int closes = 0;

 private:
  std::atomic<int>& aborts_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool aborted_ = false;
  bool gaveOne_ = false;
};

TEST(BindToContextTest, ADoneContextEndsABlockedReadInItsOwnWords) {
  std::atomic<int> aborts{0};
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 100ms);
  auto inner = std::make_unique<BlockingBody>(aborts);
  BlockingBody* raw = inner.get();
  auto body = BindToContext(ctx, std::move(inner));
  char buf[8];
  Result<size_t> first = body->Read(buf, sizeof buf);
  EXPECT_FALSE(first.err);
  EXPECT_EQ(*first, 1u);
  // The byte is spent, so this read blocks until the 100 ms deadline aborts it, and the inner
  // "request canceled" must not show through.
  Result<size_t> blocked = body->Read(buf, sizeof buf);
  EXPECT_TRUE(blocked.err.Is(ErrDeadlineExceeded)) << blocked.err.Text();
  EXPECT_EQ(aborts, 1);
  EXPECT_TRUE(body->Read(buf, sizeof buf).err.Is(ErrDeadlineExceeded));
  EXPECT_FALSE(body->Close());
  EXPECT_FALSE(body->Close());
  EXPECT_EQ(raw->closes, 1);
}

TEST(BindToContextTest, OnceClosedTheBodyIsLeftAlone) {
  std::atomic<int> aborts{0};
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto body = BindToContext(ctx, std::make_unique<BlockingBody>(aborts));
  EXPECT_FALSE(body->Close());
  cancel();
  EXPECT_EQ(aborts, 0);

  auto [done, cancelDone] = Context::WithCancel(Context::Background());
  cancelDone();
  auto late = BindToContext(done, std::make_unique<BlockingBody>(aborts));
  char buf[8];
  EXPECT_TRUE(late->Read(buf, sizeof buf).err.Is(ErrCanceled)) << "nothing is read";
  // The first body added nothing, so the 1 is for late, bound to a context already done.
  EXPECT_EQ(aborts, 1);
}

}  // namespace
}  // namespace morva::http
