// GNU-style parsing of a command line against the flags of one command:
// "--name value", "--name=value", "-n value", "-nvalue", grouped boolean
// shorthands ("-ad"), "--" ending the flags, and flags anywhere among the
// positional arguments.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/flags.h"

namespace morva::cli {

// Stores each flag's value and returns the positional arguments in order.
// Fails on the first unknown flag, missing value or value that does not
// parse as its flag's type.
Result<std::vector<std::string>> ParseArgs(const FlagList& flags,
                                           const std::vector<std::string>& args);

// Positions of the words in args that are not flags or flag values, used
// to find the subcommand before its own flags are known: a flag not known
// to be boolean is taken to use the next argument as its value, unless it
// carries its value after "=" or is a group of shorthands. Stops at "--".
std::vector<size_t> CommandWords(const FlagList& flags, const std::vector<std::string>& args);

}  // namespace morva::cli
