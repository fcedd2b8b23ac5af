// libcrypto, loaded from the system on first use: the same shared library
// that libcurl brings, so the process holds one copy of it. Only the
// block-cipher and digest functions are looked up; they work on their own
// state and never start the library's algorithm providers, whose set-up
// costs more than a whole signed request.
#pragma once

#include <openssl/aes.h>
#include <openssl/sha.h>

#include <cstddef>

#include "base/error.h"

namespace morva::platform {
class DynamicLibrary;
}

namespace morva::crypto {

struct OpenSslLibrary {
  // Stays loaded until the process ends, as libcurl keeps it anyway.
  platform::DynamicLibrary* library = nullptr;
  int (*aes_set_encrypt_key)(const unsigned char* key, int bits, AES_KEY* out);
  int (*aes_set_decrypt_key)(const unsigned char* key, int bits, AES_KEY* out);
  void (*aes_encrypt)(const unsigned char* in, unsigned char* out, const AES_KEY* key);
  void (*aes_decrypt)(const unsigned char* in, unsigned char* out, const AES_KEY* key);
  int (*sha1_init)(SHA_CTX* ctx);
  int (*sha1_update)(SHA_CTX* ctx, const void* data, size_t len);
  int (*sha1_final)(unsigned char* md, SHA_CTX* ctx);
  unsigned char* (*sha256)(const unsigned char* data, size_t len, unsigned char* md);
  void (*cleanse)(void* ptr, size_t len);
  unsigned long (*err_get_error)();
  void (*err_error_string_n)(unsigned long code, char* buf, size_t len);
  void (*err_clear_error)();
};

// The process-wide table, loaded once; later calls return the same table
// or the same error, which names the library, the package that brings it
// and the loader's reason.
Result<const OpenSslLibrary*> LoadOpenSsl();

}  // namespace morva::crypto
