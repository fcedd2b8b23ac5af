// The logout command: deletes the stored keys.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern cli::Command logoutCmd;

Error logoutRun(cli::Command& cmd, const std::vector<std::string>& args);
// Deletes the stored keys; nothing stored is an error.
Error runLogoutCmd(const std::vector<std::string>& args);

// Fills in the command's run function, help texts and flags; returns it
// for the root to add.
cli::Command& initLogoutCmd();

}  // namespace morva::commands
