#include "crypto/sha256.h"

namespace morva::crypto {

Result<std::string> Sha256Hex(std::string_view data) {
  auto sum = Sha256Sum(data);
  if (sum.err) return sum.err;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * kSha256Size);
  for (unsigned char byte : sum.value) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

}  // namespace morva::crypto
