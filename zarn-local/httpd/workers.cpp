#include "httpd/workers.h"

#include <chrono>
#include <cstdint>

namespace morva::httpd {

namespace {

// About what two wake-ups of a thread cost on a busy machine.
constexpr std::chrono::microseconds kAwake{1000};

}  // namespace

WorkerPool::WorkerPool(size_t threads, size_t queueLimit) : queueLimit_(queueLimit) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  Stop();
}

bool WorkerPool::TrySubmit(Job job) {
  return Push(std::move(job), queueLimit_);
}

void WorkerPool::Submit(Job job) {
  Push(std::move(job), SIZE_MAX);
}

bool WorkerPool::Push(Job job, size_t limit) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    if (stopping_ || jobs_.size() >= limit) return false;
    jobs_.push_back(std::move(job));
    queued_ = jobs_.size();
    wake = !watched_;
  }
  if (wake) ready_.notify_one();
  return true;
}

void WorkerPool::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    stopped_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

bool WorkerPool::Watch() {
  auto until = std::chrono::steady_clock::now() + kAwake;
  while (std::chrono::steady_clock::now() < until) {
    if (queued_.load(std::memory_order_relaxed) > 0 || stopped_.load(std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

void WorkerPool::Work() {
  std::unique_lock lock(mu_);
  while (true) {
    if (jobs_.empty() && !stopping_ && !watched_) {
      watched_ = true;
      lock.unlock();
      Watch();
      lock.lock();
      // A job pushed meanwhile woke nobody: the wait below sees it.
      watched_ = false;
    }
    ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    queued_ = jobs_.size();
    // Jobs the awake worker found woke nobody: the others share them.
    bool more = !jobs_.empty();
    lock.unlock();
    if (more) ready_.notify_one();
    job();
    // Whatever the job held goes before the next is taken.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace morva::httpd
