#include "platform/fs.h"
#include "platform/raw_args.h"

namespace morva::platform {

std::vector<std::string> RawProcessArguments() {
  // The kernel keeps the arguments as NUL-terminated words, one after another.
  Result<std::string> data = ReadFile("/proc/self/cmdline");
  std::vector<std::string> words;
  if (data.err) return words;
  size_t start = 0;
  while (start < data->size()) {
    size_t end = data->find('\0', start);
    if (end == std::string::npos) end = data->size();
    words.push_back(data->substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace morva::platform
