#include "errors/rpc_error.h"

#include "errors/readable.h"

namespace morva::errors {

std::string rpcError::Error() const {
  const std::string& err = http_.Err();
  const std::string& desc = http_.Desc();
  std::string inner = "Error " + err + ": " + (desc.empty() ? readableErrorMsg(err) : desc);
  return inner + " (Request ID: " + reqID_ + ")";
}

morva::Error newRPCErrorWithReqid(const morva::Error& err, std::string reqId) {
  if (!err) return {};
  if (const auto* http = err.As<HTTPError>()) return MakeError<rpcError>(*http, std::move(reqId));
  return MakeError<rpcError>(HTTPError(500, err.Text(), ""), std::move(reqId));
}

}  // namespace morva::errors
