// Runs one program to its end with given arguments, environment, working
// folder and standard input, collecting both output streams.
#pragma once

#include <sys/types.h>

#include <functional>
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
  // Standard output is not open at all.
  bool stdoutClosed = false;
  // SIGPIPE is ignored in the program, as some parents leave it; else it
  // has its default action, as a shell leaves it.
  bool ignoreSigpipe = false;
  // When above 0, the largest file the program may write, in bytes: a
  // write past it fails (EFBIG) as on a file system that has filled up.
  long fileSizeLimit = 0;
  // Core files allowed as far as the hard limit goes.
  bool coreFiles = false;
  // Called with the program's process id once it runs, before its output
  // is read: a test may signal it from another thread.
  std::function<void(pid_t)> started{};
  long memoryLimitKiB = 0;  // killed when its resident set grows past this; 0: no limit
};

struct ProcessResult {
  std::string out, err;
  int status = -1;          // exit status, or 128 + signal number
  bool coreDumped = false;  // ended by a signal, with a core file written
  long peakKiB = 0;         // the largest resident set the process reached
  std::string failure;      // why the process could not be run or waited for
};

ProcessResult RunProcess(const ProcessSpec& spec);

}  // namespace morva::e2e
