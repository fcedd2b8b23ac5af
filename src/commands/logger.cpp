#include "commands/logger.h"

#include <cstdarg>
#include <cstdio>

namespace morva::commands {

void ConsoleLogger::Print(std::string_view text) const {
  if (!text.empty() && text.back() == '\n') {
    write(text);
    return;
  }
  std::string line(text);
  line += '\n';
  write(line);
}

void ConsoleLogger::Printf(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  Print(text);
}

}  // namespace morva::commands
