#include "platform/stamped_log.h"

#include <cstdlib>

#include "platform/console.h"

namespace morva::platform {

void StampedLog(std::string_view text) {
  std::string line = LocalTimeStamp();
  line += ' ';
  line += text;
  if (line.back() != '\n') line += '\n';
  // A failed write is reported once, at exit (ConsoleWriteError).
  IgnoreError(WriteStderr(line));
}

void StampedFatal(std::string_view text, int status) {
  StampedLog(text);
  std::exit(status);
}

}  // namespace morva::platform
