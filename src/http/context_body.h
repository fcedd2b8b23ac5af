// Response bodies read under a request context.
#pragma once

#include <memory>

#include "base/context.h"
#include "http/message.h"

namespace morva::http {

// body, bound to ctx: once ctx is done, reading fails with the context's
// error, and a body that can be abandoned (AbortableBody) is abandoned at
// once, so that a blocked read returns. Closing unbinds it.
std::unique_ptr<Body> BindToContext(ContextPtr ctx, std::unique_ptr<Body> body);

}  // namespace morva::http
