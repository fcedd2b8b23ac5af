#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/fs.h"
#include "platform/workdir.h"

namespace morva::platform {
namespace {

Error pathErr(const char* op, const std::string& path, int code) {
  std::string reason = std::strerror(code);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return MakeError<PathError>(op, path, code, std::move(reason), code == ENOENT);
}

}  // namespace

Error Chdir(const std::string& path) {
  if (::chdir(path.c_str()) != 0) return pathErr("chdir", path, errno);
  return {};
}

Result<std::string> Getwd() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return pathErr("getwd", ".", errno);
  return std::string(buf);
}

Result<std::string> FolderPath(const std::string& path, const std::string& from) {
  std::string where = from.empty() || IsAbsPath(path) ? path : JoinPath(from, path);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(where.c_str(), nullptr), &std::free);
  if (!real) return pathErr("chdir", path, errno);
  struct stat st {};
  if (::stat(real.get(), &st) != 0) return pathErr("chdir", path, errno);
  if (!S_ISDIR(st.st_mode)) return pathErr("chdir", path, ENOTDIR);
  if (::access(real.get(), X_OK) != 0) return pathErr("chdir", path, errno);
  return std::string(real.get());
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool IsAbsPath(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

}  // namespace morva::platform
