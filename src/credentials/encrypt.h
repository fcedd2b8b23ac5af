// Encryption of the credential file: AES-128 under the key fixed when the
// tool is built, each 16-byte block on its own, PKCS#7 padding. Equal
// plaintexts give equal files.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace morva::credentials {

// Appends 1 to 16 bytes, each holding their count.
std::string pkcs7Pad(std::string_view data);

Result<std::string> encrypt(std::string_view plain);
// Drops as many trailing bytes as the last byte says, without checking the
// padding bytes themselves; fails on a length that is not a positive
// multiple of 16 or a count beyond the data.
Result<std::string> decrypt(std::string_view encrypted);

// The same under an explicit 16-byte key.
Result<std::string> encryptWithKey(std::string_view key, std::string_view plain);
Result<std::string> decryptWithKey(std::string_view key, std::string_view encrypted);

}  // namespace morva::credentials
