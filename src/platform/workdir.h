// The process's working directory.
#pragma once

#include <string>

#include "base/error.h"

namespace morva::platform {

// Fails with a PathError ("chdir <path>: <reason>").
Error Chdir(const std::string& path);
// The absolute path of the working directory.
Result<std::string> Getwd();
// The absolute path of the folder path names, taken from the folder from
// when relative (from the working directory when from is empty), as Getwd
// would give it once Chdir had entered it, and without entering it. Fails
// as Chdir(path) would ("chdir <path>: <reason>"): a missing path, a
// file, a folder that cannot be entered.
Result<std::string> FolderPath(const std::string& path, const std::string& from);
// dir and name joined with the system's separator.
std::string JoinPath(const std::string& dir, const std::string& name);
// Whether path names a place without help of the working directory:
// "/etc", or on Windows "C:\\x", "\\\\host\\share" and "\\x".
bool IsAbsPath(const std::string& path);

}  // namespace morva::platform
