#include "auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "reply.h"

namespace morva::zarnlocal {

namespace {
constexpr std::string_view kKelvoPrefix = "X-Kelvo-";

// SHA-1 of the parts, one after another, into out (20 bytes). The digest
// is looked up once: OpenSSL's one-shot HMAC looks it up by name, under a
// lock, for every request.
void Sha1(std::initializer_list<std::string_view> parts, unsigned char* out) {
  static EVP_MD* const kSha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(),
                                                                            EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), kSha1, nullptr);
  for (std::string_view p : parts) EVP_DigestUpdate(ctx.get(), p.data(), p.size());
  EVP_DigestFinal_ex(ctx.get(), out, nullptr);
}

// RFC 2104 over SHA-1; returns the digest's size.
unsigned int Sha1Hmac(std::string_view key, std::string_view text, unsigned char* out) {
  constexpr size_t kBlock = 64, kSize = 20;
  unsigned char hashedKey[kSize];
  if (key.size() > kBlock) {
    Sha1({key}, hashedKey);
    key = std::string_view(reinterpret_cast<const char*>(hashedKey), kSize);
  }
  char inner[kBlock] = {}, outer[kBlock] = {};
  std::copy(key.begin(), key.end(), inner);
  std::copy(key.begin(), key.end(), outer);
  for (size_t i = 0; i < kBlock; ++i) {
    inner[i] = static_cast<char>(inner[i] ^ 0x36);
    outer[i] = static_cast<char>(outer[i] ^ 0x5c);
  }
  unsigned char innerHash[kSize];
  Sha1({std::string_view(inner, kBlock), text}, innerHash);
  Sha1({std::string_view(outer, kBlock),
        std::string_view(reinterpret_cast<const char*>(innerHash), kSize)},
       out);
  OPENSSL_cleanse(inner, kBlock);
  OPENSSL_cleanse(outer, kBlock);
  return kSize;
}

constexpr std::string_view kScheme = "Kelvo ";

// Headers that take part: X-Kelvo-<something>, sorted, first value each.
std::vector<std::pair<std::string, std::string>> KelvoHeaders(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : headers) {
    std::string canon = CanonicalHeaderName(name);
    if (canon.size() <= kKelvoPrefix.size() || canon.compare(0, 8, kKelvoPrefix) != 0) continue;
    bool seen =
        std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == canon; });
    if (!seen) out.emplace_back(std::move(canon), value);
  }
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

std::string CanonicalHeaderName(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

std::string StringToSign(const SignedParts& p) {
  std::string s;
  s.reserve(128 + p.body.size());
  s.append(p.method).append(" ").append(p.path);
  if (!p.rawQuery.empty()) s.append("?").append(p.rawQuery);
  s.append("\nHost: ").append(p.host);
  if (!p.contentType.empty()) s.append("\nContent-Type: ").append(p.contentType);
  for (const auto& [name, value] : KelvoHeaders(p.headers)) {
    s.append("\n").append(name).append(": ").append(value);
  }
  s.append("\n\n");
  if (!p.contentType.empty() && p.contentType != "application/octet-stream") s.append(p.body);
  return s;
}

std::string Base64Url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
  }
  if (size_t rest = bytes.size() - i) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Signature(std::string_view secretKey, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = Sha1Hmac(secretKey, text, digest);
  return Base64Url(std::string_view(reinterpret_cast<const char*>(digest), len));
}

Result<std::string> VerifyAuthorization(std::string_view header, const SignedParts& parts,
                                        const KeyRing& keys) {
  if (header.empty()) return Unauthorized("missing Authorization header");
  if (header.substr(0, kScheme.size()) != kScheme) {
    return Unauthorized("Authorization is not of the Kelvo scheme");
  }
  std::string_view token = header.substr(kScheme.size());
  size_t colon = token.rfind(':');
  if (colon == std::string_view::npos) return Unauthorized("Authorization lacks a signature");
  std::string accessKey(token.substr(0, colon));
  std::string_view given = token.substr(colon + 1);
  auto key = keys.find(accessKey);
  if (key == keys.end()) return Unauthorized("unknown access key");
  std::string want = Signature(key->second, StringToSign(parts));
  // Compared in constant time so that the answer's timing tells nothing.
  if (given.size() != want.size() || CRYPTO_memcmp(given.data(), want.data(), want.size()) != 0) {
    return Unauthorized("signature does not match the request");
  }
  return accessKey;
}

}  // namespace morva::zarnlocal
