// Where a call's JSON answer is decoded: a typed record or list, or nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "base/error.h"
#include "json/codec.h"

namespace morva::rpc {

class Target {
 public:
  Target() = default;
  Target(std::nullptr_t) {}  // NOLINT: implicit by design, for "no result"
  template <class T>
  Target(T* value)  // NOLINT: implicit by design, so a call takes &record
      : decode_([value](json::DocumentPtr document) {
          return json::UnmarshalDocument(std::move(document), *value);
        }) {
    if (value == nullptr) decode_ = nullptr;
  }

  bool empty() const { return !decode_; }
  // Decodes the answer in place; a result whose texts view the answer
  // keeps it, any other lets it go.
  Error Decode(json::DocumentPtr document) const { return decode_(std::move(document)); }

 private:
  std::function<Error(json::DocumentPtr)> decode_;
};

}  // namespace morva::rpc
