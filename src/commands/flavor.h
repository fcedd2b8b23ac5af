// The flavor command: lists the machine configurations an instance can run on.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern cli::Command flavorsCmd;

Error flavorsRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initFlavorsCmd();

}  // namespace morva::commands
