#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/console.h"
#include "platform/console_stream.h"

namespace morva::platform {
namespace console {

// With SIGPIPE at its default a write to a closed pipe ends the process
// before it returns; EPIPE comes back only where the signal is ignored.
std::optional<WriteFailure> WriteAll(Stream stream, std::string_view text) {
  int fd = stream == Stream::Stdout ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteFailure{std::strerror(errno), errno == EPIPE};
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

}  // namespace console

int TerminalWidth(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void SurviveClosedPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

bool StartedFromGraphicalShell() {
  return false;
}

}  // namespace morva::platform
