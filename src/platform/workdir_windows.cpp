#include <windows.h>

#include "platform/fs.h"
#include "platform/wide_string_windows.h"
#include "platform/workdir.h"

namespace morva::platform {

Error Chdir(const std::string& path) {
  if (!SetCurrentDirectoryW(Widen(path).c_str())) {
    DWORD code = GetLastError();
    return MakeError<PathError>("chdir", path, static_cast<int>(code), SystemErrorText(code),
                                code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND);
  }
  return {};
}

Result<std::string> Getwd() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring buf(n, L'\0');
  n = GetCurrentDirectoryW(n, buf.data());
  if (n == 0) {
    DWORD code = GetLastError();
    return MakeError<PathError>("getwd", ".", static_cast<int>(code), SystemErrorText(code), false);
  }
  buf.resize(n);
  return Narrow(buf);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '\\' || dir.back() == '/') return dir + name;
  return dir + "\\" + name;
}

// A path led by a separator (a UNC path, or the root of the current
// drive) counts as absolute too: no folder of the command line precedes it.
bool IsAbsPath(const std::string& path) {
  auto slash = [](char c) { return c == '\\' || c == '/'; };
  if (!path.empty() && slash(path[0])) return true;
  return path.size() >= 3 && path[1] == ':' && slash(path[2]);
}

}  // namespace morva::platform
