#include "platform/memory.h"

namespace morva::platform {

// Large pages on Windows need a privilege that ordinary accounts lack and
// memory allocated for them from the start; ordinary pages it is.
void AdviseLargePages(void*, size_t) {}

}  // namespace morva::platform
