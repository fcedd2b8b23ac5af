// Collects what the code under test writes to standard output (or to
// another descriptor, such as standard error).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace morva::commands::testing {

class StdoutCapture {
 public:
  explicit StdoutCapture(int fd = STDOUT_FILENO) : fd_(fd) {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = dup(fd_);
    dup2(fileno(file_), fd_);
  }
  ~StdoutCapture() { restore(); }

  // Stops capturing and returns everything written since the start.
  std::string Take() {
    restore();
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_;
  std::FILE* file_;
  int saved_ = -1;
};

}  // namespace morva::commands::testing
