#include "crypto/sha256.h"

#include "crypto/openssl_library.h"

namespace morva::crypto {

static_assert(kSha256Size == SHA256_DIGEST_LENGTH);

Result<std::string> Sha256Sum(std::string_view data) {
  auto lib = LoadOpenSsl();
  if (lib.err) return lib.err;
  std::string out(kSha256Size, '\0');
  (*lib)->sha256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                 reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

}  // namespace morva::crypto
