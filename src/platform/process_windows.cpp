#include <windows.h>

#include <cstdio>

#include "platform/process.h"

namespace morva::platform {

uint32_t ProcessId() {
  return static_cast<uint32_t>(GetCurrentProcessId());
}

// Return addresses only: symbol names would need the debug help library
// and the program's debug information, which a release build lacks.
std::string CurrentThreadStack(size_t maxBytes) {
  void* frames[62];
  USHORT n = CaptureStackBackTrace(0, 62, frames, nullptr);
  std::string out;
  for (USHORT i = 0; i < n && out.size() < maxBytes; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%p\n", frames[i]);
    out += line;
  }
  if (out.size() > maxBytes) out.resize(maxBytes);
  return out;
}

// A crash dump is made only when the user has set one up (Windows Error
// Reporting's local dumps, a debugger), as that user's own choice.
void KeepOutOfCoreFiles() {}

// Wine's ntdll exports its version; Microsoft's has no such function.
bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace morva::platform
