#include "platform/stamped_log.h"

#include "base/terminal_text.h"
#include "platform/console.h"

namespace morva::platform {

namespace {

std::string stamped(std::string_view text) {
  std::string line = LocalTimeStamp();
  line += ' ';
  line += text;
  if (line.back() != '\n') line += '\n';
  return line;
}

}  // namespace

void StampedLog(std::string_view text) {
  // A failed write stays with the stream, which fails the command at its end.
  IgnoreError(WriteStderr(stamped(text)));
}

std::string StampedLineText(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return stamped(EscapeControls(text) + '\n');
}

void StampedLine(std::string_view text) {
  IgnoreError(WriteStderr(StampedLineText(text)));
}

}  // namespace morva::platform
