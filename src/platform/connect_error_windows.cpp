#include <windows.h>
#include <winsock2.h>

#include "platform/connect_error.h"
#include "platform/wide_string_windows.h"

namespace morva::platform {

ConnectFailure ConnectFailureOf(int code) {
  switch (code) {
    case WSAECONNREFUSED:
    case ERROR_CONNECTION_REFUSED:
      return ConnectFailure::kRefused;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ConnectFailure::kNoSuchEndpoint;
    case ERROR_ACCESS_DENIED:
    case WSAEACCES:
      return ConnectFailure::kPermissionDenied;
    case WSAETIMEDOUT:
    case ERROR_SEM_TIMEOUT:
      return ConnectFailure::kTimedOut;
    default:
      return ConnectFailure::kOther;
  }
}

std::string ConnectErrorText(int code) {
  return SystemErrorText(static_cast<DWORD>(code));
}

}  // namespace morva::platform
