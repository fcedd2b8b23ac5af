// Runs one program to its end with given arguments, environment, working
// folder and standard input, collecting both output streams.
#pragma once

#include <string>
#include <vector>

namespace morva::e2e {

struct ProcessSpec {
  std::string program;            // the file to execute
  std::vector<std::string> argv;  // argv[0] first: the name the program sees
  std::vector<std::string> env;   // "NAME=value", the whole environment
  std::string dir;                // working folder
  std::string stdinText;
  int timeoutSeconds = 60;
  // Standard output goes to this file (opened for writing, "/dev/full")
  // instead of being collected.
  std::string stdoutFile{};
  // Standard output is a pipe whose reader has gone before the start.
  bool stdoutReaderGone = false;
  // SIGPIPE is ignored in the program, as some parents leave it; else it
  // has its default action, as a shell leaves it.
  bool ignoreSigpipe = false;
  // When above 0, the largest file the program may write, in bytes: a
  // write past it fails (EFBIG) as on a file system that has filled up.
  long fileSizeLimit = 0;
};

struct ProcessResult {
  std::string out, err;
  int status = -1;      // exit status, or 128 + signal number
  std::string failure;  // why the process could not be run or waited for
};

ProcessResult RunProcess(const ProcessSpec& spec);

}  // namespace morva::e2e
