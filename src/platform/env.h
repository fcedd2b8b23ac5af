// Process environment variables.
#pragma once

#include <string>

#include "base/error.h"

namespace morva::platform {

// The variable's value; empty when it is unset.
std::string Getenv(const std::string& name);
// Whether the variable is set, even to the empty text.
bool LookupEnv(const std::string& name, std::string* value);
Error Setenv(const std::string& name, const std::string& value);
Error Unsetenv(const std::string& name);

// The variable that names the user's home folder: HOME, on Windows
// USERPROFILE.
const char* HomeVariable();

}  // namespace morva::platform
