// Hints about the memory of large buffers.
#pragma once

#include <cstddef>

namespace morva::platform {

// Asks the system to back the buffer with large pages where it can. A
// buffer of hundreds of megabytes that is written once (a large answer,
// what it decodes into) is then mapped in a few hundred steps rather than
// tens of thousands. Only a hint: nothing changes where it is not taken,
// and buffers smaller than one large page are left alone.
void AdviseLargePages(void* data, size_t size);

}  // namespace morva::platform
