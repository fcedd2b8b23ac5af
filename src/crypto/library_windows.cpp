#include "crypto/library.h"

namespace morva::crypto {

// BCrypt is linked in and part of every Windows system.
Error LoadCryptoLibrary() {
  return {};
}

}  // namespace morva::crypto
