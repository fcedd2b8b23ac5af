// A container's multiplexed output stream: any bytes split into lines or
// are refused, and the lines hold no line end.
#include <string_view>

#include "docker/containers.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace morva;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto lines = docker::SplitOutput(text);
  if (lines.err) return 0;
  for (const auto& line : *lines) {
    fuzz::Expect(line.text.find('\n') == std::string::npos, "a line holds no line end", line.text);
    fuzz::Expect(line.stream == "stdout" || line.stream == "stderr", "a line has its stream");
  }
  return 0;
}
