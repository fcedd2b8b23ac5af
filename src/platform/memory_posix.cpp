#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>

#include "platform/memory.h"

namespace morva::platform {
namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

struct Span {
  uintptr_t first;
  uintptr_t last;
};

// The whole large pages inside a buffer; its edges keep small pages.
Span LargePagesOf(void* data, size_t size) {
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (begin + size) & ~(kLargePage - 1);
  return {first, first < last ? last : first};
}

#ifdef MADV_POPULATE_WRITE
class ThreadWarmer final : public PageWarmer {
 public:
  explicit ThreadWarmer(Span span)
      : first_(span.first), left_((span.last - span.first) / kLargePage) {}
  ~ThreadWarmer() override { Stop(); }

  // False when no thread could be started.
  bool Start() {
    try {
      for (std::thread& t : threads_) t = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // What started does the work alone.
    }
    return threads_[0].joinable();
  }

 private:
  void Stop() {
    left_.store(0);
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  // Takes large pages from the end until none are left; a system that
  // refuses the request (one older than the request) ends the work.
  void Run() {
    for (;;) {
      size_t left = left_.load();
      do {
        if (left == 0) return;
      } while (!left_.compare_exchange_weak(left, left - 1));
      // NOLINTNEXTLINE(performance-no-int-to-ptr): a page address from its number
      void* page = reinterpret_cast<void*>(first_ + (left - 1) * kLargePage);
      if (madvise(page, kLargePage, MADV_POPULATE_WRITE) != 0) {
        left_.store(0);
        return;
      }
    }
  }

  const uintptr_t first_;
  std::atomic<size_t> left_;
  std::array<std::thread, 2> threads_;
};
#endif

}  // namespace

void AdviseLargePages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  const Span span = LargePagesOf(data, size);
  if (span.first == span.last) return;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the span's pages by address
  (void)madvise(reinterpret_cast<void*>(span.first), span.last - span.first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void ReleasePages(void* data, size_t size) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + page - 1) & ~(page - 1);
  const uintptr_t last = (begin + size) & ~(page - 1);
  if (first >= last) return;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the buffer's pages by address
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

std::unique_ptr<PageWarmer> WarmPages(void* data, size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr size_t kWorthIt = 16 << 20;
  const Span span = LargePagesOf(data, size);
  if (span.last - span.first < kWorthIt) return nullptr;
  auto warmer = std::make_unique<ThreadWarmer>(span);
  if (!warmer->Start()) return nullptr;
  return warmer;
#else
  (void)data;
  (void)size;
  return nullptr;
#endif
}

}  // namespace morva::platform
