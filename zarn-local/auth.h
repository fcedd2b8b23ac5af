// The Kelvo MAC scheme: every request carries "Authorization: Kelvo
// AK:SIG", SIG being the URL-safe, padded base64 of an HMAC-SHA1 under the
// account's secret key over a canonical text of the request.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace morva::zarnlocal {

// Access key to secret key; each access key is one account.
using KeyRing = std::map<std::string, std::string>;

// The parts of a request that the signature covers, as received.
struct SignedParts {
  std::string_view method;
  std::string_view path;      // decoded
  std::string_view rawQuery;  // as sent, without "?"
  std::string_view host;
  std::string_view contentType;
  // Every header as received (name, value), in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;
};

// "X-KELVO-foo-bar" becomes "X-Kelvo-Foo-Bar".
std::string CanonicalHeaderName(std::string_view name);
std::string StringToSign(const SignedParts& parts);
// HMAC-SHA1 of text under the key, in URL-safe base64 with padding.
std::string Signature(std::string_view secretKey, std::string_view text);
std::string Base64Url(std::string_view bytes);

// The account of a correctly signed request, or an "unauthorized"
// refusal saying what is wrong (never what the key is).
Result<std::string> VerifyAuthorization(std::string_view header, const SignedParts& parts,
                                        const KeyRing& keys);

}  // namespace morva::zarnlocal
