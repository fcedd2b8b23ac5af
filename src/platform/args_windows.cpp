#include "platform/args.h"
#include "platform/raw_args.h"

namespace morva::platform {

// The C runtime's argv is in the ANSI code page, which loses every
// character outside it; the system's UTF-16 command line keeps them all.
std::vector<std::string> CommandLine(int argc, char** argv) {
  std::vector<std::string> args = RawProcessArguments();
  if (!args.empty()) return args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return args;
}

}  // namespace morva::platform
