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
  long memoryLimitKiB = 0;  // killed when its resident set grows past this; 0: no limit
};

struct ProcessResult {
  std::string out, err;
  int status = -1;      // exit status, or 128 + signal number
  long peakKiB = 0;     // the largest resident set the process reached
  std::string failure;  // why the process could not be run or waited for
};

ProcessResult RunProcess(const ProcessSpec& spec);

}  // namespace morva::e2e
