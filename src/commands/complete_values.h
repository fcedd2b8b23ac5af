// The hidden command that lists, for a completion script, the names the
// controller knows at the moment TAB is pressed, and the completions of
// the commands' arguments and flags that ask it for them.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

// What the hidden completeCmd (commands.h) lists.
cli::Completion vexaNames();        // the vexas of the account
cli::Completion releaseVersions();  // the versions of the vexa typed first
cli::Completion regionNames();
cli::Completion imageNames();  // stored images as name:tag

}  // namespace morva::commands
