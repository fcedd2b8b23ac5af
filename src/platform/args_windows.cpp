// The system headers need this order.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/args.h"
#include "platform/wide_string_windows.h"

namespace morva::platform {
namespace {

// Its first word is the program as it was started: a bare name typed at
// the prompt, or the full path with its extension.
std::vector<std::string> WideCommandLine() {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &n);
  if (words == nullptr) return args;
  args.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) args.push_back(Narrow(words[i]));
  LocalFree(words);
  return args;
}

}  // namespace

// The C runtime's argv is in the ANSI code page, which loses every
// character outside it; the system's UTF-16 command line keeps them all.
std::vector<std::string> CommandLine(int argc, char** argv) {
  std::vector<std::string> args = WideCommandLine();
  if (!args.empty()) return args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return args;
}

}  // namespace morva::platform
