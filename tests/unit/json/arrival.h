// A text handed over a few bytes at a time, as a connection would.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/error.h"
#include "base/io.h"

namespace morva::json::testing {

class Arrival {
 public:
  Arrival(std::string_view text, size_t chunk) : text_(text), chunk_(chunk) {}
  Result<size_t> operator()(char* to, size_t room) {
    const size_t n = std::min({chunk_, room, text_.size() - given_});
    if (n == 0) return Result<size_t>(0, ErrEOF);
    std::memcpy(to, text_.data() + given_, n);
    given_ += n;
    return n;
  }
  // Bytes handed over so far.
  size_t given() const { return given_; }

 private:
  std::string_view text_;
  size_t chunk_;
  size_t given_ = 0;
};

}  // namespace morva::json::testing
