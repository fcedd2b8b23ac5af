#include "session/api_trace.h"

#include "base/go_text.h"
#include "http/trace.h"
#include "json/codec.h"

namespace morva::commands {
namespace {

constexpr char kRedacted[] = "<redacted>";
constexpr char kSignatureScheme[] = "Kelvo ";

http::TraceRules traceRules(std::function<std::string(const http::Request&)> exchangeId,
                            std::shared_ptr<OutputStream> out) {
  http::TraceRules rules;
  rules.showHeader = tracedHeaderValue;
  rules.hidesMember = tracedMemberHidden;
  rules.exchangeId = std::move(exchangeId);
  // A trace that cannot be written fails the command at its end, as any
  // output does.
  rules.write = [out = std::move(out)](std::string_view block) { IgnoreError(out->Write(block)); };
  return rules;
}

}  // namespace

Result<bool> apiTraceWanted(const std::string& value) {
  if (value.empty()) return false;
  // "1" and "true", the usual switch of other tools' debug variables,
  // mean the one trace there is.
  if (value == "api" || value == "1" || value == "true") return true;
  return NewError(std::string(kDebugVariable) + ": unknown value " + Quote(value) +
                  ", the trace of HTTP exchanges is " + kDebugVariable + "=api");
}

std::string tracedHeaderValue(const std::string& name, const std::string& value) {
  if (name == "X-Registry-Auth") return kRedacted;
  if (name != "Authorization") return value;
  // "Kelvo <access key>:<signature>"; the signature follows the last colon.
  size_t colon = value.rfind(':');
  if (value.rfind(kSignatureScheme, 0) != 0 || colon == std::string::npos) return kRedacted;
  return value.substr(0, colon + 1) + kRedacted;
}

// The registry password of an image token, which X-Registry-Auth carries
// on to the daemon.
bool tracedMemberHidden(std::string_view name) {
  return json::DecodesAsMember(name, "token");
}

std::shared_ptr<http::Transport> traceControllerTransport(std::shared_ptr<http::Transport> inner,
                                                          std::shared_ptr<OutputStream> out) {
  return std::make_shared<http::TraceTransport>(
      std::move(inner),
      traceRules([](const http::Request& req) { return req.header.Get("X-Reqid"); },
                 std::move(out)));
}

std::shared_ptr<http::Transport> traceDockerTransport(std::shared_ptr<http::Transport> inner,
                                                      const std::string& reqId,
                                                      std::shared_ptr<OutputStream> out) {
  return std::make_shared<http::TraceTransport>(
      std::move(inner),
      traceRules([reqId](const http::Request&) { return reqId; }, std::move(out)));
}

}  // namespace morva::commands
