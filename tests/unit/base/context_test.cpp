#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace morva {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundIsNeverDone) {
  auto bg = Context::Background();
  EXPECT_FALSE(bg->Done());
  EXPECT_FALSE(bg->Err());
  EXPECT_FALSE(bg->WaitFor(1ms));
}

TEST(Context, CancelReachesChildrenButNotParents) {
  auto [parent, cancelParent] = Context::WithCancel(Context::Background());
  auto [child, cancelChild] = Context::WithCancel(parent);
  cancelChild();
  EXPECT_TRUE(child->Err().Is(ErrCanceled));
  EXPECT_FALSE(parent->Done());
  auto [other, cancelOther] = Context::WithCancel(parent);
  cancelParent();
  EXPECT_TRUE(other->Done());
  EXPECT_EQ(other->Err().Text(), "context canceled");
  cancelOther();
}

TEST(Context, DeadlineExpiresWithItsOwnReason) {
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 20ms);
  EXPECT_TRUE(ctx->WaitFor(5s));
  EXPECT_EQ(ctx->Err().Text(), "context deadline exceeded");
  cancel();
  EXPECT_TRUE(ctx->Err().Is(ErrDeadlineExceeded));
}

TEST(Context, CancelFromAnotherThreadWakesWaiterAndCallbacks) {
  auto [ctx, cancel] = Context::WithCancel(nullptr);
  std::atomic<int> calls = 0;
  auto sub = ctx->OnDone([&] { ++calls; });
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(10ms);
    c();
  });
  ctx->Wait();
  t.join();
  cancel();
  EXPECT_EQ(calls.load(), 1);
  auto late = ctx->OnDone([&] { ++calls; });
  EXPECT_EQ(calls.load(), 2);
}

TEST(Context, DroppedSubscriptionIsNotCalled) {
  auto [ctx, cancel] = Context::WithCancel(nullptr);
  int calls = 0;
  {
    auto sub = ctx->OnDone([&] { ++calls; });
  }
  cancel();
  EXPECT_EQ(calls, 0);
}

TEST(Context, ValuesAreFoundThroughDescendants) {
  static const int keyA = 0, keyB = 0;
  auto withA = Context::WithValue(nullptr, &keyA, std::make_shared<int>(1));
  auto [child, cancel] = Context::WithCancel(withA);
  auto withB = Context::WithValue(child, &keyB, std::make_shared<int>(2));
  EXPECT_EQ(*static_cast<int*>(withB->Value(&keyA).get()), 1);
  EXPECT_EQ(*static_cast<int*>(withB->Value(&keyB).get()), 2);
  EXPECT_EQ(withA->Value(&keyB), nullptr);
  cancel();
}

}  // namespace
}  // namespace morva
