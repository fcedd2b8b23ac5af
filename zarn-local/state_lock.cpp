#include "state_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morva::zarnlocal {

StateLock::~StateLock() {
  if (fd_ >= 0) ::close(fd_);
}

StateLock& StateLock::operator=(StateLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Result<StateLock> StateLock::Take(const std::string& statePath) {
  std::string path = statePath + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return NewError("open " + path + ": " + std::strerror(errno));
  StateLock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno;
    if (code != EWOULDBLOCK) return NewError("lock " + path + ": " + std::strerror(code));
    char pid[32] = {};
    ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
    std::string owner = n > 0 ? " (process " + std::string(pid, strnlen(pid, n)) + ")" : "";
    return NewError(statePath + " is in use by another zarn-local" + owner);
  }
  std::string self = std::to_string(::getpid());
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, self.data(), self.size(), 0) < 0) {
    return NewError("write " + path + ": " + std::strerror(errno));
  }
  return lock;
}

}  // namespace morva::zarnlocal
