#include <windows.h>

#include "platform/fs.h"
#include "platform/wide_string_windows.h"
#include "platform/workdir.h"

namespace morva::platform {

namespace {

Error chdirError(const std::string& path, DWORD code) {
  return MakeError<PathError>("chdir", path, static_cast<int>(code), SystemErrorText(code),
                              code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND);
}

}  // namespace

Error Chdir(const std::string& path) {
  if (!SetCurrentDirectoryW(Widen(path).c_str())) return chdirError(path, GetLastError());
  return {};
}

// SetCurrentDirectory's own answer for a file is ERROR_DIRECTORY.
Result<std::string> FolderPath(const std::string& path, const std::string& from) {
  std::wstring wide = Widen(from.empty() || IsAbsPath(path) ? path : JoinPath(from, path));
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return chdirError(path, GetLastError());
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0) return chdirError(path, GetLastError());
  full.resize(n);
  DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return chdirError(path, GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return chdirError(path, ERROR_DIRECTORY);
  // The form Getwd gives: no separator at the end but at a drive's root.
  if (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return Narrow(full);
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
