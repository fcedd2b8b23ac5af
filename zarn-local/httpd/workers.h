// A few threads that run the server's work off its loop: the handlers of
// requests and the pieces of streamed answers. Requests wait in a bounded
// queue, so that a flood is refused at once instead of waiting without end.
// Serial jobs (changes, which wait for each other anyway) run one at a
// time and the others pass them, so that changes never hold more than one
// thread and a read never waits behind a queue of them.
//
// Waking a sleeping thread is the dearest part of handing a cheap request
// over, and it would fall on the loop: so one idle worker at a time stays
// awake for a moment after its last job, and a job it can take wakes none.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morva::httpd {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  WorkerPool(size_t threads, size_t queueLimit);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when queueLimit jobs wait already.
  bool TrySubmit(Job job, bool serial);
  // Beyond the bound: what an answer under way needs next is never refused.
  void Submit(Job job);
  // Runs what is queued, then ends the threads; no job is taken after it.
  void Stop();

 private:
  struct Queued {
    Job job;
    bool serial;
  };
  bool Push(Queued job, size_t limit);
  // The first job that may run now; end() when none.
  std::deque<Queued>::iterator Next();
  // Waits awake for a while; true once a job is there (or the pool stops).
  bool Watch();
  void Work();

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Queued> jobs_;
  bool serialRunning_ = false;
  size_t queueLimit_;
  bool stopping_ = false;
  bool watched_ = false;  // a worker waits awake
  // jobs_.size() and stopping_, for the worker that waits awake.
  std::atomic<size_t> queued_{0};
  std::atomic<bool> stopped_{false};
  std::vector<std::thread> threads_;
};

}  // namespace morva::httpd
