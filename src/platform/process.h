// Facts about the running process: its id, its call stack and whether it
// runs under Wine; keeping its memory out of core files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morva::platform {

uint32_t ProcessId();
// A best-effort dump of the calling thread's stack, one frame a line, cut
// at maxBytes.
std::string CurrentThreadStack(size_t maxBytes);

// From now on no core file is written of the process (and a debugger of
// the same user cannot attach), so secrets held in memory stay there.
// Called before keys are decrypted. Best effort: a system that refuses
// leaves the process as it was.
void KeepOutOfCoreFiles();

// True when the Windows program runs under Wine on another system, whose
// Windows differs from Microsoft's in places; false everywhere else.
bool RunsUnderWine();

}  // namespace morva::platform
