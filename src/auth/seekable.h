// Capturing a request body in memory so that it can be signed and then
// still be sent whole.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "http/bytes_reader.h"
#include "http/message.h"

namespace morva::auth {

// The largest body read for signing: 16 MiB.
inline constexpr int64_t MaxBodyLength = 16777216;

extern const Error ErrNoBody;        // "no body"
extern const Error ErrTooLargeBody;  // "too large body"

// The request's body as a seekable body. A body that already is one is
// used as it is, unless it holds more than MaxBodyLength bytes
// (ErrTooLargeBody); any other is read (ReadAll) and replaced by a seekable
// body over the bytes read, whose Close closes the original. The result
// belongs to the request.
Result<http::SeekableCloser*> New(http::Request& req);

// Reads the request's body by its content length: a stated length above
// MaxBodyLength fails with ErrTooLargeBody before reading, a body shorter
// than its stated length with ErrUnexpectedEOF, a length of 0 with
// ErrNoBody. A body of unstated length is read up to MaxBodyLength; when it
// is longer the request keeps a body that still yields every byte, and the
// read fails with ErrTooLargeBody.
Result<std::string> ReadAll(http::Request& req);

}  // namespace morva::auth
