// The two ways a command fails besides passing an error on: a usage error,
// shown with the command's help, and a failed controller call, shown with
// the request id of the command's request logger.
#pragma once

#include <string>

#include "base/error.h"
#include "xlog/xlog.h"

namespace morva::commands {

Error usageError(std::string message);

// err is the error of a call made through the client that came with xl.
Error callError(const Error& err, const xlog::LoggerPtr& xl);

// err, ending the process with exit status instead of 1 (an unusable host
// configuration file ends it with 2).
Error withExitStatus(Error err, int status);
// The status a failed command's process ends with: 0 for none, 1 unless
// the error says otherwise.
int exitStatusOf(const Error& err);

// The user stopped a command that runs until stopped (Ctrl-C): it ends
// with exit status 130, as a shell reports a program the interrupt ended,
// and no error line.
Error interruptedError();
bool isInterrupted(const Error& err);
inline constexpr int kInterruptedStatus = 130;

// "run `<invocation name> <rest>`"-style hints name the tool as typed,
// cmdName.
std::string withCmdName(std::string_view cmdName, std::string_view before, std::string_view after);

}  // namespace morva::commands
