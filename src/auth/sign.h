// Request signatures: an HMAC-SHA1, under the secret key, over the method,
// the decoded path, the raw query, the host, the content type, the
// "X-Kelvo-" headers and, for typed bodies, the body bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "crypto/hmac.h"
#include "http/header.h"
#include "http/message.h"

namespace morva::auth {

// The 20-byte digest of req. A body that takes part is captured in memory
// and req's body replaced by one over the same bytes (see New in
// auth/seekable.h); a failure to read it fails the signature.
Result<std::string> SignRequest(std::string_view secretKey, http::Request& req);

// Writes "\n<Name>: <first value>" for every header whose name starts with
// "X-Kelvo-" and goes on after it, in ascending name order.
void signKelvoHeaderValues(const http::Header& header, crypto::HmacSha1& w);

}  // namespace morva::auth
