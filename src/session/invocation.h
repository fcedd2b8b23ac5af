// What the process is to a command: the words it was invoked with, the
// folder it started in, the environment it reads and its clock. The process gives its
// own (processInvocation); a test gives fixed ones.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace morva::commands {

struct Invocation {
  // The words the tool was invoked with, the program path first, exactly
  // as the system passed them; for checks on the words the user typed.
  std::vector<std::string> words;
  // The folder the command started in: relative paths typed on the
  // command line name what they name there. Empty: the process's working
  // folder, which the tool never leaves, so that paths stay as typed.
  std::string workDir;
  // An environment variable's value; empty when it is unset.
  std::function<std::string(const std::string& name)> getenv;
  // When the process started, on the clock of deadlines: MORVACTL_TIMEOUT
  // counts from here.
  std::chrono::system_clock::time_point started;
  // The clock that times what a command reports as taking time.
  std::function<std::chrono::steady_clock::time_point()> now;

  // The name the tool was invoked by: the program path exactly as typed,
  // or "morvactl" when the tool was started without arguments.
  std::string cmdName() const;
  // path as typed on the command line, taken from workDir when relative.
  std::string commandLinePath(const std::string& path) const;
};

// The invocation of this process, started with args (the program path
// first), in its working folder and with its environment.
Invocation processInvocation(std::vector<std::string> args);

}  // namespace morva::commands
