#include "crypto/aes.h"

#include <string>

#include "crypto/library_error.h"
#include "crypto/openssl_library.h"

namespace morva::crypto {

// The library's bare block functions on expanded keys: they only read the
// key schedule, so the const block calls are safe to share between threads.
struct Aes128::State {
  const OpenSslLibrary* lib = nullptr;
  AES_KEY enc;
  AES_KEY dec;

  ~State() {
    lib->cleanse(&enc, sizeof enc);
    lib->cleanse(&dec, sizeof dec);
  }
};

Aes128::Aes128() = default;
Aes128::~Aes128() = default;
Aes128::Aes128(Aes128&&) noexcept = default;
Aes128& Aes128::operator=(Aes128&&) noexcept = default;

Result<Aes128> Aes128::New(std::string_view key16) {
  if (key16.size() != kKeySize) {
    return NewError("crypto/aes: invalid key size " + std::to_string(key16.size()));
  }
  auto lib = LoadOpenSsl();
  if (lib.err) return lib.err;
  Aes128 cipher;
  cipher.state_ = std::make_unique<State>();
  State& s = *cipher.state_;
  s.lib = *lib;
  const auto* key = reinterpret_cast<const unsigned char*>(key16.data());
  constexpr int kBits = 8 * kKeySize;
  if (s.lib->aes_set_encrypt_key(key, kBits, &s.enc) != 0 ||
      s.lib->aes_set_decrypt_key(key, kBits, &s.dec) != 0) {
    return LibraryError("aes-128: key");
  }
  return cipher;
}

void Aes128::EncryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  state_->lib->aes_encrypt(in, out, &state_->enc);
}

void Aes128::DecryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  state_->lib->aes_decrypt(in, out, &state_->dec);
}

}  // namespace morva::crypto
