#include "httpd/workers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace morva::httpd {

namespace {

// Long enough for the next of a run of requests to come, short enough to
// leave the core to others on a busy machine: waiting a millisecond made
// the pool a fifth as fast when every core had work.
constexpr std::chrono::microseconds kAwake{50};

}  // namespace

WorkerPool::WorkerPool(size_t threads, size_t queueLimit) : queueLimit_(queueLimit) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  Stop();
}

bool WorkerPool::TrySubmit(Job job, bool serial) {
  return Push({std::move(job), serial}, queueLimit_);
}

void WorkerPool::Submit(Job job) {
  Push({std::move(job), false}, SIZE_MAX);
}

std::deque<WorkerPool::Queued>::iterator WorkerPool::Next() {
  if (!serialRunning_) return jobs_.begin();
  return std::find_if(jobs_.begin(), jobs_.end(), [](const Queued& q) { return !q.serial; });
}

bool WorkerPool::Push(Queued job, size_t limit) {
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
    ready_.wait(lock, [this] { return (stopping_ && jobs_.empty()) || Next() != jobs_.end(); });
    auto next = Next();
    if (next == jobs_.end()) return;
    Job job = std::move(next->job);
    bool serial = next->serial;
    jobs_.erase(next);
    queued_ = jobs_.size();
    serialRunning_ = serialRunning_ || serial;
    // Jobs the awake worker found woke nobody: the others share them.
    bool more = Next() != jobs_.end();
    lock.unlock();
    if (more) ready_.notify_one();
    job();
    // Whatever the job held goes before the next is taken.
    job = nullptr;
    lock.lock();
    if (serial) {
      serialRunning_ = false;
      // A serial job that waited for this one may run now.
      if (Next() != jobs_.end()) ready_.notify_one();
    }
  }
}

}  // namespace morva::httpd
