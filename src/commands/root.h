// The root command, the entry point and what every command shares: the
// version, the invocation name and the root's own flags.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace morva::commands {

inline constexpr std::string_view VERSION = "0.4.4";

// The root's flags, filled by the parser before any command runs.
struct RootOptions {
  bool local = false;           // hidden: talk to the controller on the loopback address
  std::string hostsConfigFile;  // hidden: take the controller's address from this file
  bool showVersion = false;
};

// The name the tool was invoked by: the program path exactly as typed, or
// "morvactl" when the tool was started without arguments.
std::string cmdName();

// The process's arguments exactly as the system passed them, the program
// path first; for checks on the words the user typed.
const std::vector<std::string>& processArguments();

// "Kelvo zarn command-line tool, version:  0.4.4" on its own line.
void printVersion();

// The help group of a subcommand: "Essential", "Login" or "Other".
std::string command_type(std::string_view name);

// An example text as help shows it. Lines of written begin with the fixed
// name "morvactl"; cells separated by tabs are aligned into columns, and
// every "morvactl" then becomes two blanks and the invocation name.
std::string exampleText(std::string_view written);
// written with every "morvactl" replaced by replacement, nothing else.
std::string replaceToolName(std::string_view written, std::string_view replacement);

// Notes the arguments of a process started with args (the program path
// first), which give the invocation name; Main does it before the command
// tree is built, as help texts name the tool.
void setProcessArguments(std::vector<std::string> args);

// Runs the tool with the process's arguments; returns the exit status.
int Main(int argc, char** argv);

}  // namespace morva::commands
