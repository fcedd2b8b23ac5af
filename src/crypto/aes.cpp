#include "crypto/aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "crypto/library_error.h"

namespace morva::crypto {
// ECB without padding on one block at a time is the bare block cipher. The
// contexts are keyed once; the mutex keeps the const block calls safe to
// share between threads.
struct Aes128::State {
  EVP_CIPHER_CTX* enc = nullptr;
  EVP_CIPHER_CTX* dec = nullptr;
  std::mutex mu;

  ~State() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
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
  Aes128 cipher;
  cipher.state_ = std::make_unique<State>();
  State& s = *cipher.state_;
  s.enc = EVP_CIPHER_CTX_new();
  s.dec = EVP_CIPHER_CTX_new();
  if (s.enc == nullptr || s.dec == nullptr) return LibraryError("aes-128: context");
  const auto* key = reinterpret_cast<const unsigned char*>(key16.data());
  if (EVP_EncryptInit_ex(s.enc, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
      EVP_DecryptInit_ex(s.dec, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1) {
    return LibraryError("aes-128: init");
  }
  EVP_CIPHER_CTX_set_padding(s.enc, 0);
  EVP_CIPHER_CTX_set_padding(s.dec, 0);
  return cipher;
}

namespace {

// With a keyed ECB context, no padding and a whole block, the update cannot
// fail short of memory corruption; stopping then beats returning garbage.
void RunBlock(EVP_CIPHER_CTX* ctx, std::mutex& mu, const uint8_t* in, uint8_t* out) {
  std::lock_guard lock(mu);
  uint8_t tmp[Aes128::kBlockSize];
  int n = 0;
  if (EVP_CipherUpdate(ctx, tmp, &n, in, static_cast<int>(Aes128::kBlockSize)) != 1 ||
      n != static_cast<int>(Aes128::kBlockSize)) {
    std::abort();
  }
  std::copy(tmp, tmp + Aes128::kBlockSize, out);
}

}  // namespace

void Aes128::EncryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  RunBlock(state_->enc, state_->mu, in, out);
}

void Aes128::DecryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  RunBlock(state_->dec, state_->mu, in, out);
}

}  // namespace morva::crypto
