// The system headers need this order.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/raw_args.h"
#include "platform/wide_string_windows.h"

namespace morva::platform {

// Its first word is the program as it was started: a bare name typed at
// the prompt, or the full path with its extension.
std::vector<std::string> RawProcessArguments() {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &n);
  if (words == nullptr) return args;
  args.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) args.push_back(Narrow(words[i]));
  LocalFree(words);
  return args;
}

}  // namespace morva::platform
