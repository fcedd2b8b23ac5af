#include <windows.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/signals.h"

namespace morva::platform {
namespace {

// The console control handler runs on a thread of its own that the system
// starts for each event, so plain locking is allowed in it.
struct Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<int> signals;
  size_t capacity = 0;
};

Queue& queue() {
  static Queue* q = new Queue();  // never destroyed: handlers may run at exit
  return *q;
}

void push(int signo) {
  Queue& q = queue();
  {
    std::lock_guard lock(q.mu);
    if (q.signals.size() >= q.capacity) return;
    q.signals.push_back(signo);
  }
  q.cv.notify_all();
}

// Ctrl-C and Ctrl-Break are interrupts. Closing the console window,
// logging off and shutting down are terminations; for those the system
// ends the process as soon as the handler returns, so the handler waits
// instead, giving the command the few seconds the system allows to cancel
// its work and clean up before it exits.
BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      push(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      push(SIGTERM);
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

Result<SignalQueue*> SignalQueue::NotifyInterrupts(size_t capacity) {
  static std::mutex mu;
  static SignalQueue* instance = nullptr;
  std::lock_guard lock(mu);
  if (instance) return instance;
  {
    std::lock_guard qlock(queue().mu);
    queue().capacity = capacity;
  }
  if (!SetConsoleCtrlHandler(onControl, TRUE)) {
    return NewError("SetConsoleCtrlHandler: error " + std::to_string(GetLastError()));
  }
  instance = new SignalQueue();
  return instance;
}

int SignalQueue::Wait(const ContextPtr& ctx) {
  Queue& q = queue();
  // The done-callback may outlive this wait; it only touches the queue,
  // which lives as long as the process.
  DoneSubscription sub = ctx->OnDone([&q] {
    { std::lock_guard lock(q.mu); }
    q.cv.notify_all();
  });
  std::unique_lock lock(q.mu);
  q.cv.wait(lock, [&] { return !q.signals.empty() || ctx->Done(); });
  if (q.signals.empty()) return 0;
  int signo = q.signals.front();
  q.signals.pop_front();
  return signo;
}

}  // namespace morva::platform
