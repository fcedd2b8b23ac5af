#include "platform/stamped_log.h"

#include "base/terminal_text.h"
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

void StampedLine(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  StampedLog(EscapeControls(text) + '\n');
}

}  // namespace morva::platform
