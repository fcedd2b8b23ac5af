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

// More of an answer the client reads whole than this is not read: the
// daemon's answers that are not streams are a few KiB.
inline constexpr size_t kAnswerLimit = 1 << 20;

// Reads body to its end, which must come within kAnswerLimit bytes: past
// them the read stops with an error, and the rest is left.
Result<std::string> ReadAll(http::Body& body);

}  // namespace morva::docker
