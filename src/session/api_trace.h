// MORVACTL_DEBUG=api: every exchange with the controller and the Docker
// daemon traced on standard error (http/trace.h), with what proves who is
// asking hidden: the signature in "Authorization", the registry credential
// in "X-Registry-Auth" and the registry token of an image-token answer.
// The access key stays, to tell accounts apart.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/output_stream.h"
#include "http/message.h"

namespace morva::commands {

inline constexpr char kDebugVariable[] = "MORVACTL_DEBUG";

// Whether value, MORVACTL_DEBUG's, asks for the trace: "api" does, unset
// or empty does not, and any other value is an error naming the variable.
Result<bool> apiTraceWanted(const std::string& value);

// What the trace shows for a header the tool sends or receives.
std::string tracedHeaderValue(const std::string& name, const std::string& value);

// Whether the trace hides the string value of a JSON member, by its name as
// the body writes it: every name the decoder takes for the image token's.
bool tracedMemberHidden(std::string_view name);

// inner, traced on out; a controller exchange is named by its "X-Reqid".
std::shared_ptr<http::Transport> traceControllerTransport(std::shared_ptr<http::Transport> inner,
                                                          std::shared_ptr<OutputStream> out);
// inner, traced on out; a Docker daemon exchange is named by reqId, the
// request id of the command that makes it.
std::shared_ptr<http::Transport> traceDockerTransport(std::shared_ptr<http::Transport> inner,
                                                      const std::string& reqId,
                                                      std::shared_ptr<OutputStream> out);

}  // namespace morva::commands
