// Errors are values: an Error is either empty (success) or shares one
// immutable ErrorValue. Typed errors derive from ErrorValue and are found
// again with As<T>(); sentinel errors are compared by identity with Is().
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace morva {

class ErrorValue {
 public:
  virtual ~ErrorValue() = default;
  virtual std::string Error() const = 0;
};

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorValue> value) : value_(std::move(value)) {}

  explicit operator bool() const { return value_ != nullptr; }
  // The error's text; empty for no error.
  std::string Text() const { return value_ ? value_->Error() : std::string(); }

  template <class T>
  const T* As() const {
    return dynamic_cast<const T*>(value_.get());
  }
  // True when both name the same error value (sentinel comparison).
  bool Is(const Error& other) const { return value_ && value_ == other.value_; }
  const ErrorValue* get() const { return value_.get(); }

 private:
  std::shared_ptr<const ErrorValue> value_;
};

// A plain error carrying only its text.
Error NewError(std::string text);

// Leaves err alone on purpose; the call says why. An Error cannot be
// dropped unnoticed otherwise.
inline void IgnoreError(const Error& err) {
  static_cast<void>(err);
}

template <class T, class... Args>
Error MakeError(Args&&... args) {
  return Error(std::make_shared<const T>(std::forward<Args>(args)...));
}

// A value together with an error, as every fallible operation returns it.
// The value is always constructed; callers do not use it when err is set.
template <class T>
struct [[nodiscard]] Result {
  T value{};
  Error err;

  Result() = default;
  Result(T v) : value(std::move(v)) {}    // NOLINT: implicit by design
  Result(Error e) : err(std::move(e)) {}  // NOLINT: implicit by design
  Result(T v, Error e) : value(std::move(v)), err(std::move(e)) {}

  bool ok() const { return !err; }
  T& operator*() { return value; }
  const T& operator*() const { return value; }
  T* operator->() { return &value; }
  const T* operator->() const { return &value; }
};

}  // namespace morva
