// The files shipped beside the program that are made from its command
// tree: the manual page morvactl.1 and the shell completion scripts.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace morva::commands {

// The manual page of the tree of root, dated date ("2026-12-21"). The
// tree must be built for an invocation of the fixed name "morvactl", as the page
// is about "morvactl" whatever the program that writes it is called.
std::string manualPage(cli::Command& root, const std::string& date);

// Writes into folder the files made from the process's command tree:
// morvactl.1, and the completion scripts as the shells load them:
// morvactl.bash, _morvactl (zsh) and morvactl.fish.
Error writeShippedFiles(const std::string& folder, const std::string& date);

// The build's generator: "<program> <folder> <date>"; the exit status.
int ShippedFilesMain(int argc, char** argv);

}  // namespace morva::commands
