// SHA-256 (FIPS 180-4) of a whole text.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace morva::crypto {

inline constexpr size_t kSha256Size = 32;

// The 32-byte digest of data.
Result<std::string> Sha256Sum(std::string_view data);

// The digest in lower-case hexadecimal, 64 characters.
Result<std::string> Sha256Hex(std::string_view data);

}  // namespace morva::crypto
