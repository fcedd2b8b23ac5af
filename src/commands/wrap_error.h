// Every subcommand's run function is wrapped so that a usage error shows
// the command's help instead of failing the process.
#pragma once

#include "cli/command.h"

namespace morva::commands {

// A run function that calls run; a usage error it returns is printed as
// its message, an empty line and the command's help on standard output,
// and becomes success. Every other result passes unchanged.
cli::RunFunc wrapError(cli::RunFunc run);

}  // namespace morva::commands
