#include <cerrno>
#include <cstring>

#include "platform/connect_error.h"

namespace morva::platform {

ConnectFailure ConnectFailureOf(int code) {
  switch (code) {
    case ECONNREFUSED:
      return ConnectFailure::kRefused;
    case ENOENT:
    case ENOTDIR:
      return ConnectFailure::kNoSuchEndpoint;
    case EACCES:
    case EPERM:
      return ConnectFailure::kPermissionDenied;
    case ETIMEDOUT:
      return ConnectFailure::kTimedOut;
    default:
      return ConnectFailure::kOther;
  }
}

std::string ConnectErrorText(int code) {
  std::string text = std::strerror(code);
  // The system's messages start with a capital; error texts here do not.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] += 'a' - 'A';
  return text;
}

}  // namespace morva::platform
