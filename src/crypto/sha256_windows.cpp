#include "crypto/bcrypt_status_windows.h"
#include "crypto/library_error.h"
#include "crypto/sha256.h"

namespace morva::crypto {
namespace {

struct handles {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~handles() {
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

}  // namespace

Result<std::string> Sha256Sum(std::string_view data) {
  handles h;
  if (StatusFailed(BCryptOpenAlgorithmProvider(&h.alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return LibraryError("sha256: provider");
  }
  if (StatusFailed(BCryptCreateHash(h.alg, &h.hash, nullptr, 0, nullptr, 0, 0))) {
    return LibraryError("sha256: init");
  }
  while (!data.empty()) {
    ULONG chunk = static_cast<ULONG>(data.size() > (1u << 30) ? (1u << 30) : data.size());
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
    if (StatusFailed(BCryptHashData(h.hash, bytes, chunk, 0)))
      return LibraryError("sha256: update");
    data.remove_prefix(chunk);
  }
  std::string out(kSha256Size, '\0');
  if (StatusFailed(
          BCryptFinishHash(h.hash, reinterpret_cast<PUCHAR>(out.data()), kSha256Size, 0))) {
    return LibraryError("sha256: final");
  }
  return out;
}

}  // namespace morva::crypto
