// The error of a failed controller call as the user sees it: the answer's
// HTTPError plus the request id of the command's request logger.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "errors/http_error.h"

namespace morva::errors {

class rpcError final : public ErrorValue, public IHTTPError {
 public:
  rpcError(HTTPError http, std::string reqID) : http_(std::move(http)), reqID_(std::move(reqID)) {}

  int32_t Code() const override { return http_.Code(); }
  const std::string& Err() const override { return http_.Err(); }
  const std::string& Desc() const override { return http_.Desc(); }
  ExtraMap Extra() const override { return http_.Extra(); }
  // "Error <err>: <desc> (Request ID: <id>)"; without a description the
  // readable message for err stands in its place.
  std::string Error() const override;

  bool IsInvalidArgs() const { return http_.IsInvalidArgs(); }
  bool IsUnauthorized() const { return http_.IsUnauthorized(); }
  bool IsForbidden() const { return http_.IsForbidden(); }
  bool IsNotFound() const { return http_.IsNotFound(); }
  bool IsConflict() const { return http_.IsConflict(); }
  bool IsInternalError() const { return http_.IsInternalError(); }

  const HTTPError& http() const { return http_; }
  const std::string& reqID() const { return reqID_; }

 private:
  HTTPError http_;
  std::string reqID_;
};

// Wraps the error of a controller call: an HTTPError keeps its fields, any
// other error becomes code 500 with its text as the error name. Meant for
// failures only; no error gives no error.
morva::Error newRPCErrorWithReqid(const morva::Error& err, std::string reqId);

}  // namespace morva::errors
