// Reading a body whole, when a peer may send far more than it should.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "http/message.h"

namespace morva::http {

// Up to limit bytes of body, and whether more follows them (one byte past
// the bound is read to tell); a read that fails ends the text with its
// error. The rest of a longer body is left where it is.
Result<std::string> ReadUpTo(Body& body, size_t limit, bool& more);

}  // namespace morva::http
