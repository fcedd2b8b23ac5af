#include "errors/http_error.h"

#include "base/go_text.h"

namespace morva::errors {

HTTPError::HTTPError(int32_t code, std::string err, std::string desc)
    : code_(code), err_(std::move(err)), desc_(std::move(desc)) {}

HTTPError::HTTPError(int32_t code, std::string err, std::string desc, ExtraMap extra)
    : code_(code), err_(std::move(err)), desc_(std::move(desc)), extra_(std::move(extra)) {}

std::string HTTPError::Error() const {
  std::string out =
      "Err: " + Quote(err_) + " Desc: " + Quote(desc_) + " Code: " + std::to_string(code_);
  if (extra_) out += " Extra: " + FormatMapV(*extra_, [](const Value& v) { return v.Text(); });
  return out;
}

morva::Error NewHTTPError(int32_t code, std::string err, std::string desc) {
  return MakeError<HTTPError>(code, std::move(err), std::move(desc));
}

const morva::Error ErrInvalidArgs = NewHTTPError(400, "InvalidArgs", "Args in request is invalid.");
const morva::Error ErrUnauthorized =
    NewHTTPError(401, "Unauthorized", "Authentication is invalid.");
const morva::Error ErrForbidden = NewHTTPError(403, "Forbidden", "Has no access permission.");
const morva::Error ErrNotFound = NewHTTPError(404, "NotFound", "Resource is not found.");
const morva::Error ErrConflict = NewHTTPError(409, "Conflict", "Conflict is found.");
const morva::Error ErrInternalError = NewHTTPError(500, "InternalError", "Internal error.");

}  // namespace morva::errors
