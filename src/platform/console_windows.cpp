#include <io.h>
#include <windows.h>

#include "platform/console.h"
#include "platform/console_pieces_windows.h"
#include "platform/console_stream.h"
#include "platform/process.h"
#include "platform/wide_string_windows.h"

namespace morva::platform {
namespace console {
namespace {

WriteFailure lastFailure() {
  DWORD code = GetLastError();
  // A pipe whose reader has gone: ERROR_BROKEN_PIPE, or ERROR_NO_DATA while
  // it is being closed.
  return WriteFailure{SystemErrorText(code), code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA};
}

}  // namespace

// A console shows UTF-16 text whatever its code page; a pipe or a file
// gets the UTF-8 bytes unchanged. A process started without the stream
// (no handle at all) has chosen to drop what goes there.
std::optional<WriteFailure> WriteAll(Stream stream, std::string_view text) {
  HANDLE h = GetStdHandle(stream == Stream::Stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::nullopt;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    return WriteInPieces(
        Widen(text), kConsolePiece,
        [h](std::wstring_view piece, size_t& written) -> std::optional<WriteFailure> {
          DWORD n = 0;
          if (!WriteConsoleW(h, piece.data(), static_cast<DWORD>(piece.size()), &n, nullptr)) {
            return lastFailure();
          }
          written = n;
          return std::nullopt;
        });
  }
  while (!text.empty()) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(text.size() > (1u << 30) ? (1u << 30) : text.size());
    if (!::WriteFile(h, text.data(), chunk, &n, nullptr)) return lastFailure();
    if (n == 0) return WriteFailure{"the file took no bytes"};
    text.remove_prefix(n);
  }
  return std::nullopt;
}

}  // namespace console

// The width lines wrap at is the screen buffer's, which only an output
// handle can tell: for the console's input the active screen buffer of the
// same console is asked.
int TerminalWidth(int fd) {
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(h, &info)) return info.dwSize.X;
  DWORD mode = 0;
  if (!GetConsoleMode(h, &mode)) return 0;
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 0;
  int width = GetConsoleScreenBufferInfo(out, &info) ? info.dwSize.X : 0;
  CloseHandle(out);
  return width;
}

// A write to a pipe whose reader has gone fails here; no signal is raised.
void SurviveClosedPipes() {}

// A console window opened by a double click has this process alone
// attached; one opened by cmd.exe or PowerShell has the shell as well. A
// program without a console (output redirected under a service, a pipe
// from another program) reports none and is not refused. Wine is the
// exception: started from a Linux terminal, the program gets the terminal
// as a console of its own, with no Windows shell attached, so the count
// tells nothing there.
bool StartedFromGraphicalShell() {
  DWORD ids[2];
  return GetConsoleProcessList(ids, 2) == 1 && !RunsUnderWine();
}

}  // namespace morva::platform
