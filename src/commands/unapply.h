// The unapply command: gives up the access to another party's vexa.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern cli::Command unApplyCmd;

Error unApplyRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initUnApplyCmd();

}  // namespace morva::commands
