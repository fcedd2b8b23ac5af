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
      : Target(value, nullptr) {}
  // A target of large answers, whose large room largeBuffers is told of.
  template <class T>
  Target(T* value, json::LargeBufferObserver* largeBuffers)
      : decode_([value, largeBuffers](size_t room, json::Refill refill) {
          return json::UnmarshalArriving(room, refill, *value, largeBuffers);
        }) {
    if (value == nullptr) decode_ = nullptr;
  }

  // A target of its own: decode reads the answer as Decode is asked to.
  explicit Target(std::function<Error(size_t, json::Refill)> decode) : decode_(std::move(decode)) {}

  bool empty() const { return !decode_; }
  // Decodes the first value of the answer in place while refill brings
  // it, into room of room bytes at first (see json::UnmarshalArriving); a
  // result whose texts view the answer keeps it, any other lets it go.
  Error Decode(size_t room, json::Refill refill) const { return decode_(room, refill); }

 private:
  std::function<Error(size_t, json::Refill)> decode_;
};

}  // namespace morva::rpc
