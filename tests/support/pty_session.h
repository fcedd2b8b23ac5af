// A program run on the slave side of a pseudo-terminal, so that a test can
// type at it as at a console and see what the terminal shows.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace morva::testing {

class PtySession {
 public:
  // Starts program with argv and the environment env ("NAME=value"), on a
  // terminal of the given width (0: of no size).
  bool Start(const std::string& program, const std::vector<std::string>& argv,
             const std::vector<std::string>& env, int columns = 0);
  ~PtySession();

  // Reads what the terminal shows until it holds text (at from or past
  // it); false on timeout or when the program ended first.
  bool WaitFor(const std::string& text, int timeoutMs = 10000, size_t from = 0);
  // Waits until the program has switched echo off.
  bool WaitForRawMode(int timeoutMs = 10000);
  bool EchoOn() const;
  void Type(const std::string& bytes);
  // Reads to the end and returns the exit status (-1 on timeout).
  int Wait(int timeoutMs = 10000);

  // Everything the terminal showed so far.
  const std::string& screen() const { return screen_; }

 private:
  bool readSome(int timeoutMs);

  int master_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
};

}  // namespace morva::testing
