// What the system said of a connection that could not be made.
#pragma once

#include <string>

namespace morva::platform {

enum class ConnectFailure {
  kOther,
  kRefused,         // nobody listens there
  kNoSuchEndpoint,  // a socket file or pipe that does not exist
  kPermissionDenied,
  kTimedOut,
};

// code: errno on POSIX systems, a Winsock or Win32 error code on Windows.
ConnectFailure ConnectFailureOf(int code);

// The system's text for code as error texts here write it ("connection
// refused", "permission denied" on POSIX systems).
std::string ConnectErrorText(int code);

}  // namespace morva::platform
