// The hidden command that lists, for a completion script, the names the
// controller knows at the moment TAB is pressed, and the completions of
// the commands' arguments and flags that ask it for them.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern cli::Command completeCmd;

// "__complete <source> [-- <the positional arguments typed so far>]"
// prints the words of source one a line. Whatever goes wrong (nobody
// logged in, no controller, one that has not answered within two seconds,
// an unknown source) it prints nothing and succeeds, so that TAB never
// shows an error or waits long.
Error completeRun(cli::Command& cmd, const std::vector<std::string>& args);

cli::Command& initCompleteCmd();

// What completeCmd lists.
cli::Completion vexaNames();        // the vexas of the account
cli::Completion releaseVersions();  // the versions of the vexa typed first
cli::Completion regionNames();
cli::Completion imageNames();  // stored images as name:tag

}  // namespace morva::commands
