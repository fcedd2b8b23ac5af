// The process's command line as the system holds it, for checks that look
// at the words the user typed rather than at what the parser made of them.
#pragma once

#include <string>
#include <vector>

namespace morva::platform {

// Every word of the command line, the program's own name first.
std::vector<std::string> RawProcessArguments();

}  // namespace morva::platform
