// The attach command: the entry for a terminal into a running instance.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

struct AttachArgs {
  std::string region;
  std::string instId;
};
extern AttachArgs attachArgs;

extern cli::Command attachCmd;

Error attachRun(cli::Command& cmd, const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initAttachCmd();

}  // namespace morva::commands
