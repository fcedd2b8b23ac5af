#include "crypto/library_error.h"

#include <openssl/err.h>

#include <string>

namespace morva::crypto {

Error LibraryError(const char* what) {
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return NewError(std::string(what) + ": " + text);
}

}  // namespace morva::crypto
