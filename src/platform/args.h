// The process's argument vector as UTF-8 texts.
#pragma once

#include <string>
#include <vector>

namespace morva::platform {

// The arguments main received, the program path first, exactly as the
// system passed them.
std::vector<std::string> CommandLine(int argc, char** argv);

}  // namespace morva::platform
