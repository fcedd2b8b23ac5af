#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line_reader.h"

namespace morva::platform {
namespace {

Result<size_t> readStdin(char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return NewError(std::string("read /dev/stdin: ") + std::strerror(errno));
  }
}

}  // namespace

BufferedReader& StdinReader() {
  static BufferedReader reader(readStdin, 4096);
  return reader;
}

}  // namespace morva::platform
