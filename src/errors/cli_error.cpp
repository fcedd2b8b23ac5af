#include "errors/cli_error.h"

namespace morva::errors {

std::string vexaCliError::Error() const {
  if (ErrCode == ErrCodeInvalidKeys) return Message + " (Request ID: " + ReqID + ")";
  return Message;
}

morva::Error newVexaCliError(int32_t code, std::string message, std::string reqId) {
  return MakeError<vexaCliError>(code, std::move(message), std::move(reqId));
}

bool isUsageError(const morva::Error& err) {
  const auto* cli = err.As<vexaCliError>();
  return cli != nullptr && cli->ErrCode == ErrCodeUsage;
}

}  // namespace morva::errors
