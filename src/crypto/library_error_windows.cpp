#include <windows.h>

#include <cstdio>

#include "crypto/library_error.h"

namespace morva::crypto {

// The cryptography primitives of Windows report an NTSTATUS, kept by the
// caller in the thread's last-error slot.
Error LibraryError(const char* what) {
  char text[32];
  std::snprintf(text, sizeof text, "status 0x%08lx", GetLastError());
  return NewError(std::string(what) + ": " + text);
}

}  // namespace morva::crypto
