// The root command, the entry point and what every command shares: the
// version and the help texts that name the tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "commands/logger.h"

namespace morva::commands {

inline constexpr std::string_view VERSION = "0.4.4";

// "Kelvo zarn command-line tool, version:  0.4.4" on its own line.
void printVersion(const ConsoleLogger& logger);

// The help group of a subcommand: "Essential", "Login" or "Other".
std::string command_type(std::string_view name);

// An example text as help shows it. Lines of written begin with the fixed
// name "morvactl"; cells separated by tabs are aligned into columns, and
// every "morvactl" then becomes two blanks and cmdName, the invocation name.
std::string exampleText(std::string_view cmdName, std::string_view written);
// written with every "morvactl" replaced by replacement, nothing else.
std::string replaceToolName(std::string_view written, std::string_view replacement);

// Runs the tool with the process's arguments; returns the exit status.
int Main(int argc, char** argv);

}  // namespace morva::commands
