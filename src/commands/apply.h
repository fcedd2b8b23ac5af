// The apply command: asks for access to a vexa that another party offers.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern cli::Command applyCmd;

Error applyRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initApplyCmd();

}  // namespace morva::commands
