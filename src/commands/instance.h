// The instance command: lists the running instances of a vexa.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

struct InstanceArgs {
  std::string region;
  std::string release;
  bool all = false;
};
extern InstanceArgs instanceArgs;

extern cli::Command instanceCmd;

Error instanceRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initInstanceCmd();

}  // namespace morva::commands
