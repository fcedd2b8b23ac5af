// The typed error in which every error answer of the controller reaches the
// commands: an HTTP status code, an error name, a description and, when its
// creator attaches one, a map of extra values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "errors/value.h"

namespace morva::errors {

// Read-only view shared by HTTPError and rpcError; find it on any error
// with err.As<IHTTPError>().
class IHTTPError {
 public:
  virtual ~IHTTPError() = default;
  virtual int32_t Code() const = 0;
  virtual const std::string& Desc() const = 0;
  virtual const std::string& Err() const = 0;
  virtual std::string Error() const = 0;
  // A copy of the extra map; empty when there is none.
  virtual ExtraMap Extra() const = 0;
};

class HTTPError final : public ErrorValue, public IHTTPError {
 public:
  HTTPError(int32_t code, std::string err, std::string desc);
  HTTPError(int32_t code, std::string err, std::string desc, ExtraMap extra);

  int32_t Code() const override { return code_; }
  const std::string& Err() const override { return err_; }
  const std::string& Desc() const override { return desc_; }
  // `Err: "…" Desc: "…" Code: N`, followed by ` Extra: map[…]` whenever a
  // map is attached, even an empty one.
  std::string Error() const override;
  ExtraMap Extra() const override { return extra_.value_or(ExtraMap{}); }
  bool HasExtra() const { return extra_.has_value(); }

  // Each tests the error name only, byte for byte; the code is not looked at.
  bool IsInvalidArgs() const { return err_ == "InvalidArgs"; }
  bool IsUnauthorized() const { return err_ == "Unauthorized"; }
  bool IsForbidden() const { return err_ == "Forbidden"; }
  bool IsNotFound() const { return err_ == "NotFound"; }
  bool IsConflict() const { return err_ == "Conflict"; }
  bool IsInternalError() const { return err_ == "InternalError"; }

 private:
  int32_t code_;
  std::string err_;
  std::string desc_;
  std::optional<ExtraMap> extra_;
};

// An HTTPError without an extra map.
morva::Error NewHTTPError(int32_t code, std::string err, std::string desc);

extern const morva::Error ErrInvalidArgs;    // 400 "InvalidArgs"
extern const morva::Error ErrUnauthorized;   // 401 "Unauthorized"
extern const morva::Error ErrForbidden;      // 403 "Forbidden"
extern const morva::Error ErrNotFound;       // 404 "NotFound"
extern const morva::Error ErrConflict;       // 409 "Conflict"
extern const morva::Error ErrInternalError;  // 500 "InternalError"

}  // namespace morva::errors
