// The system half of the console's output streams (console_posix.cpp,
// console_windows.cpp); console.cpp keeps what failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morva::platform::console {

enum class Stream { Stdout, Stderr };

struct WriteFailure {
  std::string reason;       // the system's text, e.g. "No space left on device"
  bool closedPipe = false;  // the stream is a pipe nobody reads any more
};

// Writes all of text, or tells why not. Part of the text may have gone out.
std::optional<WriteFailure> WriteAll(Stream stream, std::string_view text);

}  // namespace morva::platform::console
