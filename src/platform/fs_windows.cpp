#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "platform/fs.h"
#include "platform/wide_string_windows.h"

namespace morva::platform {
namespace {

bool notExistCode(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

Error pathErr(std::string op, const std::string& path, DWORD code) {
  return MakeError<PathError>(std::move(op), path, static_cast<int>(code), SystemErrorText(code),
                              notExistCode(code));
}

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

bool isDirectory(const std::wstring& path) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The parent of path, or empty at a root ("C:\", "\\server\share\", "/").
std::string parentOf(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && isSeparator(path[end - 1])) --end;
  while (end > 0 && !isSeparator(path[end - 1])) --end;
  while (end > 1 && isSeparator(path[end - 1])) --end;
  std::string parent = path.substr(0, end);
  if (parent.empty() || (parent.size() == 2 && parent[1] == ':')) return {};
  if (parent.size() <= 2 && isSeparator(parent[0])) return {};
  return parent;
}

class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() {
    if (valid()) CloseHandle(h_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Closes now and reports whether that succeeded.
  bool Close() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

Error writeAll(HANDLE h, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(data.size() > (1u << 30) ? (1u << 30) : data.size());
    DWORD n = 0;
    if (!::WriteFile(h, data.data(), chunk, &n, nullptr)) {
      return pathErr("write", path, GetLastError());
    }
    data.remove_prefix(n);
  }
  return {};
}

std::string tempNameFor(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  return path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(rng() % 1000000000);
}

}  // namespace

// Permission bits have no meaning for Windows files: a new file or folder
// takes the access rules of its parent, and folders under the user's
// profile are the user's alone. mode is therefore not used here.
Error MkdirAll(const std::string& path, unsigned mode) {
  std::wstring wide = Widen(path);
  DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return {};
    return pathErr("mkdir", path, ERROR_DIRECTORY);
  }
  std::string parent = parentOf(path);
  if (!parent.empty()) {
    if (Error err = MkdirAll(parent, mode)) return err;
  }
  if (!CreateDirectoryW(wide.c_str(), nullptr)) {
    DWORD code = GetLastError();
    // Another process may have made it in the meantime.
    if (isDirectory(wide)) return {};
    return pathErr("mkdir", path, code);
  }
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  FileHandle f(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return pathErr("open", path, GetLastError());
  std::string data;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(f.get(), &size) && size.QuadPart > 0) {
    data.reserve(static_cast<size_t>(size.QuadPart));
  }
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(f.get(), buf, sizeof buf, &n, nullptr)) {
      DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;
      return pathErr("read", path, code);
    }
    if (n == 0) break;
    data.append(buf, n);
  }
  return data;
}

Result<std::string> ReadRegularFile(const std::string& path, size_t limit) {
  FileHandle f(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return pathErr("open", path, GetLastError());
  // A pipe or a device (NUL, CON, COM1) is no file on a disk; a folder
  // does not open without FILE_FLAG_BACKUP_SEMANTICS.
  if (GetFileType(f.get()) != FILE_TYPE_DISK) {
    return NotRegularFileError(path, ERROR_INVALID_FUNCTION);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(f.get(), &size)) return pathErr("stat", path, GetLastError());
  if (static_cast<uint64_t>(size.QuadPart) > limit) {
    return FileTooLargeError(path, ERROR_FILE_TOO_LARGE, limit);
  }
  std::string data;
  data.reserve(static_cast<size_t>(size.QuadPart));
  char buf[65536];
  // One byte past the limit tells a file that has grown since it was sized.
  while (data.size() <= limit) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min(sizeof buf, limit + 1 - data.size()));
    if (!::ReadFile(f.get(), buf, want, &n, nullptr)) {
      DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) return data;
      return pathErr("read", path, code);
    }
    if (n == 0) return data;
    data.append(buf, n);
  }
  return FileTooLargeError(path, ERROR_FILE_TOO_LARGE, limit);
}

// Opened, or made, and then cut to nothing: CREATE_ALWAYS would refuse an
// existing hidden file and reset the attributes of others.
Error WriteFile(const std::string& path, std::string_view data, unsigned) {
  FileHandle f(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return pathErr("open", path, GetLastError());
  if (!SetEndOfFile(f.get())) return pathErr("open", path, GetLastError());
  Error err = writeAll(f.get(), data, path);
  if (!f.Close() && !err) err = pathErr("close", path, GetLastError());
  return err;
}

Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned) {
  std::string temp = tempNameFor(path);
  std::wstring wideTemp = Widen(temp);
  FileHandle f(CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return pathErr("open", path, GetLastError());
  Error err = writeAll(f.get(), data, path);
  if (!err && !FlushFileBuffers(f.get())) err = pathErr("sync", path, GetLastError());
  if (!f.Close() && !err) err = pathErr("close", path, GetLastError());
  if (!err && !MoveFileExW(wideTemp.c_str(), Widen(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = pathErr("rename", path, GetLastError());
  }
  if (err) DeleteFileW(wideTemp.c_str());
  return err;
}

Error RemoveFile(const std::string& path) {
  std::wstring wide = Widen(path);
  if (DeleteFileW(wide.c_str())) return {};
  DWORD code = GetLastError();
  if (isDirectory(wide)) {
    if (RemoveDirectoryW(wide.c_str())) return {};
    code = GetLastError();
  }
  return pathErr("remove", path, code);
}

Error SetHiddenFile(const std::string& path) {
  std::wstring wide = Widen(path);
  DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return pathErr("getattr", path, GetLastError());
  if (attrs & FILE_ATTRIBUTE_HIDDEN) return {};
  if (!SetFileAttributesW(wide.c_str(), attrs | FILE_ATTRIBUTE_HIDDEN)) {
    return pathErr("setattr", path, GetLastError());
  }
  return {};
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace morva::platform
