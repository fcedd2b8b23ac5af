// The files shipped beside the program that are made from its command
// tree: the manual page morvactl.1 and the shell completion scripts.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace morva::commands {

// The manual page, dated date ("2026-12-21"). The tree must be set up
// (SetUpCommands) for the fixed name, as the page is about "morvactl"
// whatever the program that writes it is called.
std::string manualPage(const std::string& date);

// Writes into folder: morvactl.1, and the completion scripts as the shells
// load them: morvactl.bash, _morvactl (zsh) and morvactl.fish.
Error writeShippedFiles(const std::string& folder, const std::string& date);

// The build's generator: "<program> <folder> <date>"; the exit status.
int ShippedFilesMain(int argc, char** argv);

}  // namespace morva::commands
