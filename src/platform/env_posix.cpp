#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/env.h"

namespace morva::platform {

std::string Getenv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

bool LookupEnv(const std::string& name, std::string* value) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return false;
  if (value) *value = v;
  return true;
}

Error Setenv(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    return NewError("setenv " + name + ": " + std::strerror(errno));
  }
  return {};
}

Error Unsetenv(const std::string& name) {
  if (::unsetenv(name.c_str()) != 0) {
    return NewError("unsetenv " + name + ": " + std::strerror(errno));
  }
  return {};
}

const char* HomeVariable() {
  return "HOME";
}

}  // namespace morva::platform
