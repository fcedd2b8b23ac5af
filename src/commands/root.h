#pragma once

namespace morva::commands {

// Runs the tool with the process's arguments; returns the exit status.
int Main(int argc, char** argv);

}  // namespace morva::commands
