#include <execinfo.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/process.h"

namespace morva::platform {

uint32_t ProcessId() {
  return static_cast<uint32_t>(getpid());
}

std::string CurrentThreadStack(size_t maxBytes) {
  void* frames[128];
  int n = backtrace(frames, 128);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n && out.size() < maxBytes; ++i) {
    if (names != nullptr) {
      out += names[i];
    } else {
      out += "?";
    }
    out += '\n';
  }
  std::free(names);
  if (out.size() > maxBytes) out.resize(maxBytes);
  return out;
}

void KeepOutOfCoreFiles() {
  // Whatever fs.suid_dumpable says: that setting applies only to programs
  // that change their credentials.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool RunsUnderWine() {
  return false;
}

}  // namespace morva::platform
