// What a handler answers: a JSON body with a status, or one of the
// controller's error answers {"error": name, "desc": text}.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"
#include "httpd/response.h"
#include "text_buffer.h"

namespace morva::zarnlocal {

using Json = nlohmann::ordered_json;

// A refusal with its HTTP status and the controller's error name.
class ApiFailure : public ErrorValue {
 public:
  ApiFailure(int status, std::string name, std::string desc)
      : status_(status), name_(std::move(name)), desc_(std::move(desc)) {}
  std::string Error() const override { return name_ + ": " + desc_; }
  int status() const { return status_; }
  const std::string& name() const { return name_; }
  const std::string& desc() const { return desc_; }

 private:
  int status_;
  std::string name_;
  std::string desc_;
};

morva::Error InvalidArgs(std::string desc);
morva::Error Unauthorized(std::string desc);
morva::Error Forbidden(std::string desc);
morva::Error NotFound(std::string desc);
morva::Error Conflict(std::string desc);
morva::Error MethodNotAllowed(std::string desc);
morva::Error InternalError(std::string desc);
// The registry behind the controller did not answer as it should.
morva::Error BadGateway(std::string desc);

struct Reply {
  int status = 200;
  std::string contentType;  // empty for an empty body
  // The text and what keeps it alive, shared so that a large answer is
  // handed to the HTTP layer uncopied; no owner, no body.
  std::shared_ptr<const void> owner;
  std::string_view body;
  // In place of a body: one made piece by piece as it is sent.
  std::shared_ptr<httpd::BodySource> source;

  static Reply Empty() { return Reply{}; }
  static Reply OfStream(std::string contentType, std::shared_ptr<httpd::BodySource> source);
  static Reply OfJson(const Json& value);
  static Reply OfText(int status, std::string contentType, std::string body);
  static Reply OfText(int status, std::string contentType, TextBuffer body);
  // The error answer of any error: an ApiFailure as it is, anything else
  // as an internal error with the error's text.
  static Reply OfError(const morva::Error& err);
};

// The body of an error answer.
std::string ErrorBody(const std::string& name, const std::string& desc);

}  // namespace morva::zarnlocal
