// The register command: creates a vexa under a name, an access mode and a description.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

struct RegisterArg {
  std::string mode = "private";
  std::string desc;
};
extern RegisterArg registerArg;

extern cli::Command registerCmd;

Error registerRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initRegisterCmd();

}  // namespace morva::commands
