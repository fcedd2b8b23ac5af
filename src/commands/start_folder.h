// The folder a command was started in. release --config and --mkconfig
// work in the release's folder; paths typed on the command line still
// name what they named where the command started.
#pragma once

#include <string>

#include "base/error.h"

namespace morva::commands {

// Makes dir the working folder, first noting the one the process started
// in. Fails as the system does ("chdir <dir>: <reason>").
Error enterFolder(const std::string& dir);

// path as typed on the command line: a relative one is taken from the
// folder the process started in once enterFolder has left it.
std::string commandLinePath(const std::string& path);

}  // namespace morva::commands
