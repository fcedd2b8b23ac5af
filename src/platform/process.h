// Facts about the running process: its id and its call stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morva::platform {

uint32_t ProcessId();
// A best-effort dump of the calling thread's stack, one frame a line, cut
// at maxBytes.
std::string CurrentThreadStack(size_t maxBytes);

}  // namespace morva::platform
