// The pull command: fetches an image from the platform's registry into the local Docker daemon.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern cli::Command pullImageCmd;

Error pullImageRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initPullImageCmd();

}  // namespace morva::commands
