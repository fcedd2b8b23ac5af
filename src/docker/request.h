// Sending one engine API request under a request context.
#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "http/message.h"

namespace morva::docker {

// Sends req through transport. A context that is done before or during the
// round trip fails the call with the context's error; when a transport of
// the chain can cancel requests the one in flight is abandoned at once. The
// response body stays tied to the context: reading it fails with the
// context's error once the context is done.
Result<http::ResponsePtr> SendWithContext(const ContextPtr& ctx,
                                          const std::shared_ptr<http::Transport>& transport,
                                          const std::shared_ptr<http::Request>& req);

// Reads body to its end.
Result<std::string> ReadAll(http::Body& body);

}  // namespace morva::docker
