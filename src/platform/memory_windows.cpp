#include "platform/memory.h"

namespace morva::platform {

// Large pages on Windows need a privilege that ordinary accounts lack and
// memory allocated for them from the start; ordinary pages it is.
void AdviseLargePages(void*, size_t) {}

// The buffer is freed soon after; its pages go back with it.
void ReleasePages(void*, size_t) {}

// Windows supplies the pages of committed memory on first touch and has no
// way to ask for them ahead without writing them.
std::unique_ptr<PageWarmer> WarmPages(void*, size_t) {
  return nullptr;
}

}  // namespace morva::platform
