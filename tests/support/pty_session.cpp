#include "support/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace morva::testing {
namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool PtySession::Start(const std::string& program, const std::vector<std::string>& argv,
                       const std::vector<std::string>& env, int columns) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  pid_ = ::forkpty(&master_, nullptr, nullptr, columns > 0 ? &size : nullptr);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    ::execve(program.c_str(), args.data(), envp.data());
    ::_exit(127);
  }
  return true;
}

PtySession::~PtySession() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtySession::readSome(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  // EIO: the slave side is closed, the program has ended.
  if (n <= 0) return false;
  screen_.append(buf, static_cast<size_t>(n));
  return true;
}

bool PtySession::WaitFor(const std::string& text, int timeoutMs, size_t from) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (screen_.find(text, from) == std::string::npos) {
    if (!readSome(msLeft(deadline))) return false;
  }
  return true;
}

bool PtySession::EchoOn() const {
  termios t{};
  return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
}

bool PtySession::WaitForRawMode(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (EchoOn()) {
    if (msLeft(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void PtySession::Type(const std::string& bytes) {
  ssize_t n = ::write(master_, bytes.data(), bytes.size());
  (void)n;
}

int PtySession::Wait(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (readSome(msLeft(deadline))) {
  }
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (msLeft(deadline) == 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace morva::testing
