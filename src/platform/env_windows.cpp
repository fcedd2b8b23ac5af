#include <windows.h>

#include "platform/env.h"
#include "platform/wide_string_windows.h"

namespace morva::platform {

bool LookupEnv(const std::string& name, std::string* value) {
  std::wstring wname = Widen(name);
  std::wstring buf(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      // A variable set to the empty text also reads back as 0 characters.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      if (value) value->clear();
      return true;
    }
    if (n < buf.size()) {
      if (value) *value = Narrow(std::wstring_view(buf.data(), n));
      return true;
    }
    buf.resize(n);  // n counts the terminating null when the buffer was short
  }
}

std::string Getenv(const std::string& name) {
  std::string value;
  LookupEnv(name, &value);
  return value;
}

Error Setenv(const std::string& name, const std::string& value) {
  if (!SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str())) {
    return NewError("setenv " + name + ": " + SystemErrorText(GetLastError()));
  }
  return {};
}

Error Unsetenv(const std::string& name) {
  if (!SetEnvironmentVariableW(Widen(name).c_str(), nullptr) &&
      GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return NewError("unsetenv " + name + ": " + SystemErrorText(GetLastError()));
  }
  return {};
}

const char* HomeVariable() {
  return "USERPROFILE";
}

}  // namespace morva::platform
