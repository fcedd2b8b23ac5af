#include "crypto/hmac.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "crypto/library_error.h"

namespace morva::crypto {
struct HmacSha1::State {
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* ctx = nullptr;
  Error err;
  bool done = false;

  ~State() {
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
  }
};

HmacSha1::HmacSha1(std::string_view key) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (s.mac == nullptr) {
    s.err = LibraryError("hmac-sha1: fetch");
    return;
  }
  s.ctx = EVP_MAC_CTX_new(s.mac);
  if (s.ctx == nullptr) {
    s.err = LibraryError("hmac-sha1: context");
    return;
  }
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  // An empty key is legal for HMAC; OpenSSL wants a non-null pointer.
  static const unsigned char kEmpty = 0;
  const auto* k = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_MAC_init(s.ctx, k, key.size(), params) != 1) s.err = LibraryError("hmac-sha1: init");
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
  if (EVP_MAC_update(s.ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) !=
      1) {
    s.err = LibraryError("hmac-sha1: update");
  }
}

Result<std::string> HmacSha1::Sum() {
  State& s = *state_;
  if (s.err) return s.err;
  if (s.done) return NewError("hmac-sha1: digest already taken");
  s.done = true;
  std::string out(kSize, '\0');
  size_t n = 0;
  if (EVP_MAC_final(s.ctx, reinterpret_cast<unsigned char*>(out.data()), &n, out.size()) != 1) {
    return LibraryError("hmac-sha1: final");
  }
  out.resize(n);
  return out;
}

Result<std::string> HmacSha1Sum(std::string_view key, std::string_view data) {
  HmacSha1 mac(key);
  mac.Write(data);
  return mac.Sum();
}

}  // namespace morva::crypto
