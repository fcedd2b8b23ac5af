#include "crypto/library_error.h"

#include <string>

#include "crypto/openssl_library.h"

namespace morva::crypto {

Error LibraryError(const char* what) {
  char text[256] = "unknown error";
  auto lib = LoadOpenSsl();
  if (lib.err) return NewError(std::string(what) + ": " + lib.err.Text());
  unsigned long code = (*lib)->err_get_error();
  if (code != 0) (*lib)->err_error_string_n(code, text, sizeof text);
  (*lib)->err_clear_error();
  return NewError(std::string(what) + ": " + text);
}

}  // namespace morva::crypto
