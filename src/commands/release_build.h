// The two forms of the release command that work on a release description
// file in a directory: writing the default one and building a release
// from one.
#pragma once

#include <string>

#include "base/error.h"
#include "commands/commands.h"

namespace morva::commands {

// Writes the default description file into dir, after showing its path
// and content. The file is replaced whole or not at all.
Error initRun(const Factory& f, const std::string& dir);

// Creates the release that the description file in dir describes.
Error buildRun(const Factory& f, const std::string& dir);

}  // namespace morva::commands
