// The region command: lists the regions a release can be deployed to.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern cli::Command regionCmd;

Error regionRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initRegionCmd();

}  // namespace morva::commands
