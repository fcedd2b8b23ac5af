// A program run in the background with both output streams collected, so
// a test can wait for some output, signal the program, then wait for its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace morva::e2e {

class Spawned {
 public:
  // Runs program with argv (argv[0] the name it sees) and env, the whole
  // environment ("NAME=value").
  Spawned(const std::string& program, const std::vector<std::string>& argv,
          const std::vector<std::string>& env);
  ~Spawned();
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  bool started() const { return pid_ > 0; }
  // Collects output until stdout holds text; false when the program ended
  // or the time ran out first.
  bool WaitForStdout(const std::string& text, std::chrono::milliseconds timeout);
  void Signal(int signo);
  // Collects output to the end and returns the exit status (128 + signal
  // number for a program killed by a signal); -1 when it had to be killed
  // after timeout.
  int Wait(std::chrono::milliseconds timeout);

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  // The largest resident set the program reached, once Wait saw it end.
  long peakKiB() const { return peakKiB_; }

 private:
  // Reads what is available within the wait; false once both streams ended.
  bool pump(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  long peakKiB_ = 0;
};

}  // namespace morva::e2e
