#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace morva::platform {
namespace {

using namespace std::chrono_literals;

// One test: the queue is the process's, so its cases share it.
TEST(SignalQueue, QueuesInterruptsUpToItsCapacityWithoutEndingTheProcess) {
  auto queue = SignalQueue::NotifyInterrupts(2);
  ASSERT_FALSE(queue.err) << queue.err.Text();
  EXPECT_EQ(SignalQueue::NotifyInterrupts(5).value, queue.value);

  std::raise(SIGINT);
  std::raise(SIGTERM);
  std::raise(SIGINT);  // dropped: the queue is full
  EXPECT_EQ(queue.value->Wait(Context::Background()), SIGINT);
  EXPECT_EQ(queue.value->Wait(Context::Background()), SIGTERM);
  auto [quiet, release] = Context::WithTimeout(Context::Background(), 30ms);
  EXPECT_EQ(queue.value->Wait(quiet), 0);
  release();

  // Cancelling from another thread ends a wait; a signal after it is kept.
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(20ms);
    c();
  });
  EXPECT_EQ(queue.value->Wait(ctx), 0);
  canceller.join();
  std::raise(SIGTERM);
  EXPECT_EQ(queue.value->Wait(Context::Background()), SIGTERM);
}

}  // namespace
}  // namespace morva::platform
