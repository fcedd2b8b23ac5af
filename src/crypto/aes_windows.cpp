#include <cstdlib>
#include <string>

#include "crypto/aes.h"
#include "crypto/bcrypt_status_windows.h"
#include "crypto/library_error.h"

namespace morva::crypto {
// The system's AES provider in ECB mode, keyed once; one block at a time
// with no padding is the bare block cipher. A keyed ECB handle holds no
// state between calls, so the const block calls may be shared by threads.
struct Aes128::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;

  ~State() {
    if (key) BCryptDestroyKey(key);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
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
  if (StatusFailed(BCryptOpenAlgorithmProvider(&s.alg, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
    return LibraryError("aes-128: provider");
  }
  auto* mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB));
  if (StatusFailed(
          BCryptSetProperty(s.alg, BCRYPT_CHAINING_MODE, mode, sizeof(BCRYPT_CHAIN_MODE_ECB), 0))) {
    return LibraryError("aes-128: mode");
  }
  auto* secret = reinterpret_cast<PUCHAR>(const_cast<char*>(key16.data()));
  if (StatusFailed(BCryptGenerateSymmetricKey(s.alg, &s.key, nullptr, 0, secret,
                                              static_cast<ULONG>(key16.size()), 0))) {
    return LibraryError("aes-128: key");
  }
  return cipher;
}

namespace {

using BlockCall = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, PUCHAR, ULONG, VOID*, PUCHAR, ULONG, PUCHAR,
                                    ULONG, ULONG*, ULONG);

// With a keyed ECB handle and a whole block the call cannot fail short of
// memory corruption; stopping then beats returning garbage.
void runBlock(BlockCall call, BCRYPT_KEY_HANDLE key, const uint8_t* in, uint8_t* out) {
  uint8_t tmp[Aes128::kBlockSize];
  ULONG n = 0;
  NTSTATUS status = call(key, const_cast<PUCHAR>(in), Aes128::kBlockSize, nullptr, nullptr, 0, tmp,
                         Aes128::kBlockSize, &n, 0);
  if (status < 0 || n != Aes128::kBlockSize) std::abort();
  std::copy(tmp, tmp + Aes128::kBlockSize, out);
}

}  // namespace

void Aes128::EncryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  runBlock(BCryptEncrypt, state_->key, in, out);
}

void Aes128::DecryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const {
  runBlock(BCryptDecrypt, state_->key, in, out);
}

}  // namespace morva::crypto
