// Where a call's JSON answer is decoded: a typed record or list, or nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/error.h"
#include "json/codec.h"

namespace morva::rpc {

class Target {
 public:
  Target() = default;
  Target(std::nullptr_t) {}  // NOLINT: implicit by design, for "no result"
  template <class T>
  Target(T* value)  // NOLINT: implicit by design, so a call takes &record
      : decode_([value](std::string& buffer) { return json::UnmarshalPadded(buffer, *value); }) {
    if (value == nullptr) decode_ = nullptr;
  }

  bool empty() const { return !decode_; }
  // Decodes buffer, which holds json::kPadding bytes of spare capacity.
  Error Decode(std::string& buffer) const { return decode_(buffer); }

 private:
  std::function<Error(std::string&)> decode_;
};

}  // namespace morva::rpc
