// Local errors of the tool's own commands, each with a numeric kind.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace morva::errors {

// The kinds of local errors; no others exist.
inline constexpr int32_t ErrCodeLocalResource = -1;  // console, Docker daemon...
inline constexpr int32_t ErrCodeInvalidKeys = -2;    // the controller rejected the keys at login
inline constexpr int32_t ErrCodeUsage = -3;          // the command line lacks something
inline constexpr int32_t ErrCodeNotLoggedIn = -4;    // no stored credentials

struct vexaCliError : ErrorValue {
  vexaCliError(int32_t code, std::string message, std::string reqId = "")
      : ReqID(std::move(reqId)), ErrCode(code), Message(std::move(message)) {}

  // The message; for rejected keys followed by " (Request ID: <id>)", even
  // when the id is empty.
  std::string Error() const override;

  std::string ReqID;  // empty for purely local errors
  int32_t ErrCode;
  std::string Message;
};

morva::Error newVexaCliError(int32_t code, std::string message, std::string reqId = "");

// True when err is a usage error (a vexaCliError of ErrCodeUsage).
bool isUsageError(const morva::Error& err);

}  // namespace morva::errors
