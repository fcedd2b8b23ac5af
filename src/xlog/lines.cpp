#include "xlog/lines.h"

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace morva::xlog::detail {

void ExitFatal() {
  std::fflush(nullptr);
  std::_Exit(1);
}

void AbortPanic() {
  std::fflush(nullptr);
  std::abort();
}

std::string StackDump() {
  return platform::CurrentThreadStack(1 << 20);
}

}  // namespace morva::xlog::detail
