#include "crypto/hmac.h"

#include <algorithm>

#include "crypto/openssl_library.h"

namespace morva::crypto {
namespace {

constexpr size_t kBlock = SHA_CBLOCK;
static_assert(HmacSha1::kSize == SHA_DIGEST_LENGTH);

}  // namespace

// RFC 2104 over the library's SHA-1: the inner hash runs as data is
// written, the outer one over the digest when it is taken.
struct HmacSha1::State {
  const OpenSslLibrary* lib = nullptr;
  SHA_CTX inner;
  unsigned char outerPad[kBlock] = {};
  Error err;
  bool done = false;

  ~State() {
    if (lib == nullptr) return;
    lib->cleanse(&inner, sizeof inner);
    lib->cleanse(outerPad, sizeof outerPad);
  }
};

HmacSha1::HmacSha1(std::string_view key) : state_(std::make_unique<State>()) {
  State& s = *state_;
  auto lib = LoadOpenSsl();
  if (lib.err) {
    s.err = lib.err;
    return;
  }
  s.lib = *lib;
  // A key longer than a block is replaced by its digest; shorter keys are
  // padded with zero bytes.
  unsigned char k[kBlock] = {};
  if (key.size() > kBlock) {
    SHA_CTX c;
    s.lib->sha1_init(&c);
    s.lib->sha1_update(&c, key.data(), key.size());
    s.lib->sha1_final(k, &c);
  } else {
    std::copy(key.begin(), key.end(), k);
  }
  unsigned char innerPad[kBlock];
  for (size_t i = 0; i < kBlock; ++i) {
    innerPad[i] = k[i] ^ 0x36;
    s.outerPad[i] = k[i] ^ 0x5c;
  }
  s.lib->sha1_init(&s.inner);
  s.lib->sha1_update(&s.inner, innerPad, kBlock);
  s.lib->cleanse(k, sizeof k);
  s.lib->cleanse(innerPad, sizeof innerPad);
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
  s.lib->sha1_update(&s.inner, data.data(), data.size());
}

Result<std::string> HmacSha1::Sum() {
  State& s = *state_;
  if (s.err) return s.err;
  if (s.done) return NewError("hmac-sha1: digest already taken");
  s.done = true;
  std::string out(kSize, '\0');
  auto* digest = reinterpret_cast<unsigned char*>(out.data());
  s.lib->sha1_final(digest, &s.inner);
  SHA_CTX outer;
  s.lib->sha1_init(&outer);
  s.lib->sha1_update(&outer, s.outerPad, kBlock);
  s.lib->sha1_update(&outer, digest, kSize);
  s.lib->sha1_final(digest, &outer);
  return out;
}

Result<std::string> HmacSha1Sum(std::string_view key, std::string_view data) {
  HmacSha1 mac(key);
  mac.Write(data);
  return mac.Sum();
}

}  // namespace morva::crypto
