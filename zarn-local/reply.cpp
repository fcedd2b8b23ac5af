#include "reply.h"

namespace morva::zarnlocal {

namespace {
morva::Error Fail(int status, const char* name, std::string desc) {
  return MakeError<ApiFailure>(status, name, std::move(desc));
}

template <typename Text>
Reply Holding(int status, std::string contentType, Text text) {
  auto owner = std::make_shared<const Text>(std::move(text));
  return Reply{status, std::move(contentType), owner, std::string_view(*owner), nullptr};
}
}  // namespace

morva::Error InvalidArgs(std::string desc) {
  return Fail(400, "InvalidArgs", std::move(desc));
}
// The tool tells rejected keys by this exact, lower-case name.
morva::Error Unauthorized(std::string desc) {
  return Fail(401, "unauthorized", std::move(desc));
}
morva::Error Forbidden(std::string desc) {
  return Fail(403, "Forbidden", std::move(desc));
}
morva::Error NotFound(std::string desc) {
  return Fail(404, "NotFound", std::move(desc));
}
morva::Error Conflict(std::string desc) {
  return Fail(409, "Conflict", std::move(desc));
}
morva::Error MethodNotAllowed(std::string desc) {
  return Fail(405, "MethodNotAllowed", std::move(desc));
}
morva::Error InternalError(std::string desc) {
  return Fail(500, "InternalError", std::move(desc));
}
morva::Error BadGateway(std::string desc) {
  return Fail(502, "BadGateway", std::move(desc));
}

Reply Reply::OfJson(const Json& value) {
  return OfText(200, "application/json",
                value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

Reply Reply::OfText(int status, std::string contentType, std::string body) {
  return Holding(status, std::move(contentType), std::move(body));
}

Reply Reply::OfText(int status, std::string contentType, TextBuffer body) {
  return Holding(status, std::move(contentType), std::move(body));
}

Reply Reply::OfStream(std::string contentType, std::shared_ptr<httpd::BodySource> source) {
  Reply r;
  r.contentType = std::move(contentType);
  r.source = std::move(source);
  return r;
}

Reply Reply::OfError(const morva::Error& err) {
  if (const auto* f = err.As<ApiFailure>()) {
    return OfText(f->status(), "application/json", ErrorBody(f->name(), f->desc()));
  }
  return OfText(500, "application/json", ErrorBody("InternalError", err.Text()));
}

std::string ErrorBody(const std::string& name, const std::string& desc) {
  Json body = {{"error", name}, {"desc", desc}};
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace morva::zarnlocal
