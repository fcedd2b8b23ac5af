#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.h"

namespace morva::platform {

void AdviseLargePages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  // The whole large pages inside the buffer; the edges keep small pages.
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (begin + size) & ~(kLargePage - 1);
  if (first >= last) return;
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace morva::platform
