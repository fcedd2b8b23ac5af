#include <windows.h>

#include "platform/console.h"
#include "platform/password_prompt.h"

namespace morva::platform {
namespace {

HANDLE gInput = INVALID_HANDLE_VALUE;
DWORD gSavedMode = 0;

// Ctrl-Break, a closed window or the end of the session end the process
// while the prompt runs: give the console its echo back first.
BOOL WINAPI restoreOnExit(DWORD) {
  SetConsoleMode(gInput, gSavedMode);
  return FALSE;
}

// The console without echo and without line editing, so that every key
// reaches the prompt as it is typed; processed input is off too, so Ctrl-C
// arrives as the byte 3 instead of as a signal.
class RawConsole {
 public:
  explicit RawConsole(HANDLE in) {
    if (!GetConsoleMode(in, &gSavedMode)) return;
    gInput = in;
    SetConsoleCtrlHandler(restoreOnExit, TRUE);
    DWORD raw = gSavedMode & ~(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    active_ = SetConsoleMode(in, raw) != 0;
    if (!active_) SetConsoleCtrlHandler(restoreOnExit, FALSE);
  }
  ~RawConsole() {
    if (!active_) return;
    SetConsoleMode(gInput, gSavedMode);
    SetConsoleCtrlHandler(restoreOnExit, FALSE);
    // A failed write stays with the stream, which fails the command at its end.
    IgnoreError(WriteStdout("\n"));
  }
  RawConsole(const RawConsole&) = delete;
  RawConsole& operator=(const RawConsole&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace

Result<std::string> ReadPassword() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
    return ReadMaskedInput(StdinReader());
  }
  RawConsole raw(in);
  if (!raw.active()) return NewError("cannot switch the console to raw mode");
  return ReadMaskedInput(StdinReader());
}

}  // namespace morva::platform
