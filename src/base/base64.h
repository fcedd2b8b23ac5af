// Base64 of RFC 4648 in its four common forms: the standard alphabet
// ("+", "/") or the URL- and file-name-safe one ("-", "_"), each with or
// without "=" padding.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace morva {

struct Base64Encoding {
  bool urlSafe = false;
  bool padded = true;
};

inline constexpr Base64Encoding kStdEncoding{false, true};
inline constexpr Base64Encoding kURLEncoding{true, true};
inline constexpr Base64Encoding kRawStdEncoding{false, false};
inline constexpr Base64Encoding kRawURLEncoding{true, false};

std::string Base64Encode(Base64Encoding enc, std::string_view data);
// Strict decoding: only the encoding's own alphabet, padding exactly where
// the encoding wants it (none for the raw forms), no white space.
Result<std::string> Base64Decode(Base64Encoding enc, std::string_view text);

}  // namespace morva
