#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/signals.h"

namespace morva::platform {
namespace {

// The handler only touches these: a self-pipe carrying one byte per
// queued signal, and the count of bytes in it.
int gSignalPipe[2] = {-1, -1};
std::atomic<size_t> gQueued{0};
size_t gCapacity = 0;

extern "C" void onSignal(int signo) {
  int saved = errno;
  if (gQueued.fetch_add(1) < gCapacity) {
    auto byte = static_cast<unsigned char>(signo);
    if (write(gSignalPipe[1], &byte, 1) != 1) gQueued.fetch_sub(1);
  } else {
    gQueued.fetch_sub(1);
  }
  errno = saved;
}

Error sysError(const char* what) {
  return NewError(std::string(what) + ": " + strerror(errno));
}

Error makePipe(int fds[2]) {
  if (pipe(fds) != 0) return sysError("pipe");
  for (int i = 0; i < 2; ++i) {
    fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
  }
  return {};
}

// Wakes a waiter when its context is done. Shared with the done-callback,
// which may run on another thread after the wait has ended.
struct WakePipe {
  int fds[2] = {-1, -1};
  ~WakePipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
};

}  // namespace

Result<SignalQueue*> SignalQueue::NotifyInterrupts(size_t capacity) {
  static std::mutex mu;
  static SignalQueue* queue = nullptr;
  std::lock_guard lock(mu);
  if (queue) return queue;
  if (Error err = makePipe(gSignalPipe)) return err;
  gCapacity = capacity;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : {SIGINT, SIGTERM}) {
    if (sigaction(signo, &action, nullptr) != 0) return sysError("sigaction");
  }
  queue = new SignalQueue();
  return queue;
}

int SignalQueue::Wait(const ContextPtr& ctx) {
  auto wake = std::make_shared<WakePipe>();
  if (makePipe(wake->fds)) return 0;
  DoneSubscription sub = ctx->OnDone([wake] {
    unsigned char byte = 0;
    [[maybe_unused]] ssize_t n = write(wake->fds[1], &byte, 1);
  });
  for (;;) {
    pollfd fds[2] = {{gSignalPipe[0], POLLIN, 0}, {wake->fds[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    unsigned char byte = 0;
    if ((fds[0].revents & POLLIN) && read(gSignalPipe[0], &byte, 1) == 1) {
      gQueued.fetch_sub(1);
      return byte;
    }
    if (fds[1].revents || ctx->Done()) return 0;
  }
}

}  // namespace morva::platform
