#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "platform/fs.h"

namespace morva::platform {
namespace {

Error PathErr(std::string op, const std::string& path, int code) {
  std::string reason = std::strerror(code);
  // The system's messages start with a capital; error texts here do not.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return MakeError<PathError>(std::move(op), path, code, std::move(reason), code == ENOENT);
}

Error WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathErr("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<std::string> readOpenRegularFile(int fd, const std::string& path, size_t limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return PathErr("stat", path, errno);
  if (S_ISDIR(st.st_mode)) return PathErr("read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) return NotRegularFileError(path, EINVAL);
  if (static_cast<uintmax_t>(st.st_size) > limit) return FileTooLargeError(path, EFBIG, limit);
  // Reads of a regular file do not wait anyway; without the flag no
  // system may answer them with EAGAIN.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return PathErr("open", path, errno);
  }
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  // One byte past the limit tells a file that has grown since fstat.
  while (data.size() <= limit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit + 1 - data.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PathErr("read", path, errno);
    if (n == 0) return data;
    data.append(buf, static_cast<size_t>(n));
  }
  return FileTooLargeError(path, EFBIG, limit);
}

std::string TempNameFor(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000000);
}

}  // namespace

Error MkdirAll(const std::string& path, unsigned mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return PathErr("mkdir", path, ENOTDIR);
  }
  size_t end = path.find_last_not_of('/');
  size_t slash = end == std::string::npos ? std::string::npos : path.rfind('/', end);
  if (slash != std::string::npos && slash > 0) {
    if (Error err = MkdirAll(path.substr(0, slash), mode)) return err;
  }
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    int code = errno;
    // Another process may have made it in the meantime.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return PathErr("mkdir", path, code);
  }
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PathErr("open", path, errno);
  std::string data;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error err = PathErr("read", path, errno);
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

Result<std::string> ReadRegularFile(const std::string& path, size_t limit) {
  // O_NONBLOCK: opening a FIFO does not wait for a writer (nor a device
  // for its line), so that fstat can tell what it is.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return PathErr("open", path, errno);
  Result<std::string> data = readOpenRegularFile(fd, path, limit);
  ::close(fd);
  return data;
}

Error WriteFile(const std::string& path, std::string_view data, unsigned mode) {
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return PathErr("open", path, errno);
  Error err = WriteAll(fd, data, path);
  if (::close(fd) != 0 && !err) err = PathErr("close", path, errno);
  return err;
}

Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  std::string temp = TempNameFor(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return PathErr("open", path, errno);
  Error err = WriteAll(fd, data, path);
  // The creation mode passes through the umask; the file must carry mode.
  if (!err && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) err = PathErr("chmod", path, errno);
  if (!err && ::fsync(fd) != 0) err = PathErr("sync", path, errno);
  if (::close(fd) != 0 && !err) err = PathErr("close", path, errno);
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = PathErr("rename", path, errno);
  if (err) ::unlink(temp.c_str());
  return err;
}

Error RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  int code = errno;
  if (::rmdir(path.c_str()) == 0) return {};
  // rmdir of a file says ENOTDIR; any other rmdir error is the real one.
  if (errno != ENOTDIR) code = errno;
  return PathErr("remove", path, code);
}

// Linux has no hidden attribute: a leading point in the name hides a file.
Error SetHiddenFile(const std::string&) {
  return {};
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace morva::platform
