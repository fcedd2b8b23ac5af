#include <openssl/crypto.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "crypto/library.h"
#include "crypto/openssl_library.h"
#include "platform/dynamic_library.h"

namespace morva::crypto {
namespace {

constexpr const char* kLibraryName = "libcrypto.so.3";
constexpr const char* kPackage = "libssl3";

Error loadFailure(const Error& why) {
  return NewError(std::string("cannot load ") + kLibraryName + " (install the package " + kPackage +
                  "): " + why.Text());
}

template <class Fn>
void Bind(const platform::DynamicLibrary& lib, Fn*& slot, const char* name, Error& err) {
  slot = reinterpret_cast<Fn*>(lib.Symbol(name));
  if (slot == nullptr && !err) {
    err = loadFailure(NewError(std::string(kLibraryName) + " lacks " + name));
  }
}

Result<const OpenSslLibrary*> Load() {
  auto lib = platform::DynamicLibrary::Open(kLibraryName);
  if (lib.err) return loadFailure(lib.err);
  static OpenSslLibrary table;
  Error err;
  int (*init)(uint64_t, const OPENSSL_INIT_SETTINGS*) = nullptr;
  Bind(**lib, init, "OPENSSL_init_crypto", err);
  Bind(**lib, table.aes_set_encrypt_key, "AES_set_encrypt_key", err);
  Bind(**lib, table.aes_set_decrypt_key, "AES_set_decrypt_key", err);
  Bind(**lib, table.aes_encrypt, "AES_encrypt", err);
  Bind(**lib, table.aes_decrypt, "AES_decrypt", err);
  Bind(**lib, table.sha1_init, "SHA1_Init", err);
  Bind(**lib, table.sha1_update, "SHA1_Update", err);
  Bind(**lib, table.sha1_final, "SHA1_Final", err);
  Bind(**lib, table.sha256, "SHA256", err);
  Bind(**lib, table.cleanse, "OPENSSL_cleanse", err);
  Bind(**lib, table.err_get_error, "ERR_get_error", err);
  Bind(**lib, table.err_error_string_n, "ERR_error_string_n", err);
  Bind(**lib, table.err_clear_error, "ERR_clear_error", err);
  if (err) return err;
  // Freeing the library's tables at exit costs more than the rest of its
  // work in a short command, and the system reclaims them anyway. The first
  // initialisation decides, so this holds for libcurl's use of it too.
  if (init(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1)
    return NewError("cannot initialise " + std::string(kLibraryName));
  table.library = lib->release();
  return &table;
}

}  // namespace

Result<const OpenSslLibrary*> LoadOpenSsl() {
  static std::once_flag once;
  static Result<const OpenSslLibrary*> loaded;
  std::call_once(once, [] { loaded = Load(); });
  return loaded;
}

Error LoadCryptoLibrary() {
  return LoadOpenSsl().err;
}

}  // namespace morva::crypto
