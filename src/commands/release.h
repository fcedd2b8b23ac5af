// The release command: shows the releases of a vexa, writes a release description file or builds a
// release from one.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

struct ReleaseArgs {
  bool detail = false;
  std::string mkconfig;
  std::string config;
};
extern ReleaseArgs releaseArgs;

extern cli::Command releaseCmd;

Error releaseRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initReleaseCmd();

}  // namespace morva::commands
