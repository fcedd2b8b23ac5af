// Hints about the memory of large buffers.
#pragma once

#include <cstddef>
#include <memory>

namespace morva::platform {

// Asks the system to back the buffer with large pages where it can. A
// buffer of hundreds of megabytes that is written once (a large answer,
// what it decodes into) is then mapped in a few hundred steps rather than
// tens of thousands. Only a hint: nothing changes where it is not taken,
// and buffers smaller than one large page are left alone.
void AdviseLargePages(void* data, size_t size);

// Gives back to the system the pages wholly inside a buffer whose contents
// are needed no more (they read as zeros after), before the buffer itself
// is freed: one being copied into another is then not held twice. Only a
// hint where the system has no such call.
void ReleasePages(void* data, size_t size);

// Work started by WarmPages; destroying it stops the work and waits for it.
class PageWarmer {
 public:
  virtual ~PageWarmer() = default;
};

// Has the system supply the pages of a large fresh buffer ahead of their
// first write, on two threads of its own working from the end of the
// buffer towards its start, while the caller writes it from the start.
// Each first write to a page otherwise stops its writer while the system
// finds and clears a page, which for hundreds of megabytes takes longer
// than receiving them. The contents are not touched, so the buffer may be
// written meanwhile. The handle must be destroyed before the buffer is
// freed. Null for a small buffer, or where the system offers no such thing.
std::unique_ptr<PageWarmer> WarmPages(void* data, size_t size);

}  // namespace morva::platform
