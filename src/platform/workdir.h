// The process's working directory.
#pragma once

#include <string>

#include "base/error.h"

namespace morva::platform {

// Fails with a PathError ("chdir <path>: <reason>").
Error Chdir(const std::string& path);
// The absolute path of the working directory.
Result<std::string> Getwd();
// dir and name joined with the system's separator.
std::string JoinPath(const std::string& dir, const std::string& name);
// Whether path names a place without help of the working directory:
// "/etc", or on Windows "C:\\x", "\\\\host\\share" and "\\x".
bool IsAbsPath(const std::string& path);

}  // namespace morva::platform
