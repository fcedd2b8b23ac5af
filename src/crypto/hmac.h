// HMAC-SHA1 (RFC 2104), fed incrementally so that large texts can be
// streamed into it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morva::crypto {

class HmacSha1 {
 public:
  static constexpr size_t kSize = 20;

  explicit HmacSha1(std::string_view key);
  ~HmacSha1();
  HmacSha1(HmacSha1&&) noexcept;
  HmacSha1& operator=(HmacSha1&&) noexcept;

  void Write(std::string_view data);
  // The 20-byte digest of everything written. Ends the computation: later
  // writes or sums fail. An error of the library is kept and reported here.
  Result<std::string> Sum();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One-shot HMAC-SHA1 of data under key.
Result<std::string> HmacSha1Sum(std::string_view key, std::string_view data);

}  // namespace morva::crypto
