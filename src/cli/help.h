// The help page layout shared by every command.
#pragma once

#include <string>
#include <vector>

#include "cli/flags.h"

namespace morva::cli {

// One line per listed flag, in alphabetical order of long names: the
// shorthand ("-e, ") or four blanks, "--name", the value type for
// non-boolean flags, blanks up to a common column three blanks after the
// longest such start, the help text and a non-zero default.
std::string FlagUsages(const std::vector<Flag*>& flags);

}  // namespace morva::cli
