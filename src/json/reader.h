// Streaming JSON reader over simdjson's on-demand parser. Values are read
// in document order through callbacks and are valid only inside the
// callback that received them; nothing of the document is copied except
// the texts a caller asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/function_ref.h"

namespace morva::json {

enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

// "null", "bool", "number", "string", "array", "object".
std::string_view KindName(Kind kind);

class Value {
 public:
  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }

  // Replaces out with the unescaped text of a string value.
  Error ReadString(std::string& out);
  Error ReadBool(bool& out);
  // The number as written, checked against the JSON number grammar.
  Result<std::string_view> NumberText();
  Error ReadDouble(double& out);

  // The number of elements of an array, before its elements are read.
  Result<size_t> CountElements();
  Error ForEachElement(FunctionRef<Error(Value&)> fn);
  // Keys are unescaped; a key is valid only during its callback.
  Error ForEachMember(FunctionRef<Error(std::string_view key, Value&)> fn);

 private:
  friend struct ValueAccess;
  Value(void* impl, Kind kind) : impl_(impl), kind_(kind) {}
  void* impl_;
  Kind kind_;
};

// Reads the single JSON value of text. The text is copied once into a
// buffer with the padding the parser needs.
Error Read(std::string_view text, FunctionRef<Error(Value&)> fn);

// Reads buffer in place: the parser needs kPadding bytes of spare capacity
// after the text (buffer.capacity() >= buffer.size() + kPadding), and
// reserves them itself, copying once, when they are missing. A body read
// with buffer.reserve(length + kPadding) before appending never copies.
inline constexpr size_t kPadding = 64;
Error ReadPadded(std::string& buffer, FunctionRef<Error(Value&)> fn);

// "json: " and a description of the fault, for syntax errors.
Error SyntaxError(std::string_view what);

}  // namespace morva::json
