// AES-128 on single 16-byte blocks (no chaining, no padding): callers that
// need a mode or a padding build it from these blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace morva::crypto {

class Aes128 {
 public:
  static constexpr size_t kBlockSize = 16;
  static constexpr size_t kKeySize = 16;

  // Fails unless key16 holds exactly 16 bytes.
  static Result<Aes128> New(std::string_view key16);

  // An unkeyed cipher, only to be assigned from New.
  Aes128();
  ~Aes128();
  Aes128(Aes128&&) noexcept;
  Aes128& operator=(Aes128&&) noexcept;

  // in and out may be the same block.
  void EncryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;
  void DecryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace morva::crypto
