// The hidden command that prints a shell completion script, made from the
// command tree.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

extern cli::Command completionCmd;

Error completionRun(cli::Command& cmd, const std::vector<std::string>& args);

cli::Command& initCompletionCmd();

// The completion script of the whole tree for shell ("bash", "zsh",
// "fish" or "powershell"), for the command name "morvactl".
Result<std::string> completionScript(const std::string& shell);

}  // namespace morva::commands
