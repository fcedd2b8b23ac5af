// The state is owned by one process: a lock on "<state>.lock", held for
// the life of the process, that a second zarn-local on the same state
// finds taken. The file holds the owner's process id, for the message.
#pragma once

#include <string>

#include "base/error.h"

namespace morva::zarnlocal {

class StateLock {
 public:
  StateLock() = default;
  ~StateLock();
  StateLock(StateLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  StateLock& operator=(StateLock&& other) noexcept;
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  // Takes the lock of the state at path, or says who holds it.
  static Result<StateLock> Take(const std::string& statePath);

 private:
  explicit StateLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace morva::zarnlocal
