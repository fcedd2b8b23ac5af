#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iterator>

#include "platform/console.h"
#include "platform/password_prompt.h"

namespace morva::platform {
namespace {

// The terminal's settings while a prompt runs, for the signal handler.
struct termios savedTermios;
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction savedActions[std::size(kSignals)];

// A signal ending the process must not leave the terminal without echo:
// restore it, put back the previous disposition and deliver the signal again.
void restoreAndRaise(int sig) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == sig) ::sigaction(sig, &savedActions[i], nullptr);
  }
  ::raise(sig);
}

class RawTerminal {
 public:
  RawTerminal() {
    if (::tcgetattr(STDIN_FILENO, &savedTermios) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = restoreAndRaise;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], &sa, &savedActions[i]);
    }
    struct termios raw = savedTermios;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    if (!active_) restoreSignals();
  }
  ~RawTerminal() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
    restoreSignals();
    // A failed write stays with the stream, which fails the command at its end.
    IgnoreError(WriteStdout("\n"));
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool active() const { return active_; }

 private:
  static void restoreSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], &savedActions[i], nullptr);
    }
  }
  bool active_ = false;
};

}  // namespace

Result<std::string> ReadPassword() {
  if (!::isatty(STDIN_FILENO)) return ReadMaskedInput(StdinReader());
  RawTerminal raw;
  if (!raw.active()) return NewError("cannot switch the terminal to raw mode");
  return ReadMaskedInput(StdinReader());
}

}  // namespace morva::platform
