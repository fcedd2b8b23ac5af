#include <windows.h>

#include <cstring>
#include <string>

#include "platform/line_reader.h"
#include "platform/wide_string_windows.h"

namespace morva::platform {
namespace {

// A console delivers UTF-16 characters (reading its bytes would give the
// OEM code page); they are handed on as UTF-8. A character whose bytes do
// not fit into the caller's buffer waits in pending for the next call.
std::string pending;

Result<size_t> readConsole(HANDLE h, char* buf, size_t n) {
  while (pending.empty()) {
    wchar_t wide[512];
    DWORD got = 0;
    if (!ReadConsoleW(h, wide, 511, &got, nullptr)) {
      return NewError("read console: " + SystemErrorText(GetLastError()));
    }
    if (got == 0) return size_t{0};
    // A surrogate pair split across two reads is completed first.
    if (got > 0 && wide[got - 1] >= 0xD800 && wide[got - 1] <= 0xDBFF) {
      DWORD more = 0;
      if (ReadConsoleW(h, wide + got, 1, &more, nullptr)) got += more;
    }
    // Ctrl-Z at the start of a line is the console's end of input.
    if (got >= 1 && wide[0] == 0x1A) return size_t{0};
    pending = Narrow(std::wstring_view(wide, got));
  }
  size_t take = pending.size() < n ? pending.size() : n;
  std::memcpy(buf, pending.data(), take);
  pending.erase(0, take);
  return take;
}

Result<size_t> readStdin(char* buf, size_t n) {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return size_t{0};
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) return readConsole(h, buf, n);
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n);
  if (!::ReadFile(h, buf, want, &got, nullptr)) {
    DWORD code = GetLastError();
    // The writer of a pipe went away: the end of input.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return size_t{0};
    return NewError("read standard input: " + SystemErrorText(code));
  }
  return static_cast<size_t>(got);
}

}  // namespace

BufferedReader& StdinReader() {
  static BufferedReader reader(readStdin, 4096);
  return reader;
}

}  // namespace morva::platform
