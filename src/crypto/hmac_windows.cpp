#include "crypto/bcrypt_status_windows.h"
#include "crypto/hmac.h"
#include "crypto/library_error.h"

namespace morva::crypto {
struct HmacSha1::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  Error err;
  bool done = false;

  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

HmacSha1::HmacSha1(std::string_view key) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (StatusFailed(BCryptOpenAlgorithmProvider(&s.alg, BCRYPT_SHA1_ALGORITHM, nullptr,
                                               BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    s.err = LibraryError("hmac-sha1: provider");
    return;
  }
  // An empty key is legal for HMAC; the provider wants a non-null pointer.
  static UCHAR empty = 0;
  PUCHAR secret = key.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
  if (StatusFailed(BCryptCreateHash(s.alg, &s.hash, nullptr, 0, secret,
                                    static_cast<ULONG>(key.size()), 0))) {
    s.err = LibraryError("hmac-sha1: init");
  }
}

HmacSha1::~HmacSha1() = default;
HmacSha1::HmacSha1(HmacSha1&&) noexcept = default;
HmacSha1& HmacSha1::operator=(HmacSha1&&) noexcept = default;

void HmacSha1::Write(std::string_view data) {
  State& s = *state_;
  if (s.err || data.empty()) return;
  if (s.done) {
    s.err = NewError("hmac-sha1: write after sum");
    return;
  }
  while (!data.empty()) {
    ULONG chunk = static_cast<ULONG>(data.size() > (1u << 30) ? (1u << 30) : data.size());
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
    if (StatusFailed(BCryptHashData(s.hash, bytes, chunk, 0))) {
      s.err = LibraryError("hmac-sha1: update");
      return;
    }
    data.remove_prefix(chunk);
  }
}

Result<std::string> HmacSha1::Sum() {
  State& s = *state_;
  if (s.err) return s.err;
  if (s.done) return NewError("hmac-sha1: digest already taken");
  s.done = true;
  std::string out(kSize, '\0');
  if (StatusFailed(BCryptFinishHash(s.hash, reinterpret_cast<PUCHAR>(out.data()), kSize, 0))) {
    return LibraryError("hmac-sha1: final");
  }
  return out;
}

Result<std::string> HmacSha1Sum(std::string_view key, std::string_view data) {
  HmacSha1 mac(key);
  mac.Write(data);
  return mac.Sum();
}

}  // namespace morva::crypto
