// The status codes of Windows' cryptography primitives (BCrypt).
#pragma once

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

namespace morva::crypto {

// True when status reports a failure; the status is then kept in the
// thread's last-error slot, where LibraryError reads it.
inline bool StatusFailed(NTSTATUS status) {
  if (status >= 0) return false;
  SetLastError(static_cast<DWORD>(status));
  return true;
}

}  // namespace morva::crypto
