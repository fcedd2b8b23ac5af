// The image command: lists the container images stored in the platform's registry.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern cli::Command listImageCmd;

Error listImageRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initListImageCmd();

}  // namespace morva::commands
