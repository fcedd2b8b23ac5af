// The shell completion scripts, made from the command tree.
#pragma once

#include <string>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

// The name of the hidden command that the scripts ask for names at TAB time.
inline constexpr const char* kCompleteCommand = "__complete";

// The completion script of the tree of root for shell ("bash", "zsh",
// "fish" or "powershell"), for the command name "morvactl".
Result<std::string> completionScript(cli::Command& root, const std::string& shell);

}  // namespace morva::commands
