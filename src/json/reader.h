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
#include "json/document.h"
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
  // The same without a copy: out views the document, or the store's copy
  // when the string has escapes. Only for documents read with a store.
  Error ReadText(std::string_view& out);
  Error ReadBool(bool& out);
  // The number as written, checked against the JSON number grammar.
  Result<std::string_view> NumberText();
  Error ReadDouble(double& out);

  // The number of elements of an array, before its elements are read.
  Result<size_t> CountElements();
  Error ForEachElement(FunctionRef<Error(Value&)> fn);
  // Keys are unescaped; a key is valid only during its callback.
  Error ForEachMember(FunctionRef<Error(std::string_view key, Value&)> fn);

  // The quick way through the commonest large answer: an array of objects
  // whose members all hold strings or null, written without blanks and
  // with plain keys. Its text is read straight, calling element() as each
  // object begins and member() for its members as ForEachMember does.
  // False for any other array, or when member() fails: what was handed on
  // is then to be dropped and the array read the ordinary way, which also
  // finds the fault.
  bool ForEachFlatObject(FunctionRef<void()> element,
                         FunctionRef<Error(std::string_view key, Value&)> member);

  struct Context;

 private:
  friend struct ValueAccess;
  Value(void* impl, Kind kind, std::string_view token, const Context* context)
      : impl_(impl), kind_(kind), token_(token), context_(context) {}
  void* impl_;  // null for a value read by ForEachFlatObject
  Kind kind_;
  std::string_view token_;  // the value's text, or the start of it for arrays and objects
  const Context* context_;
  bool plain_ = false;  // a string known to hold no escapes
};

// Reads the single JSON value of text. The text is copied once into a
// buffer with the padding the parser needs.
Error Read(std::string_view text, FunctionRef<Error(Value&)> fn);

// Reads document in place, without copying it. With a store (over the same
// document), strings can be read as views (Value::ReadText) that stay
// valid as long as the store.
Error ReadDocument(const Document& document, TextStore* store, FunctionRef<Error(Value&)> fn);

// "json: " and a description of the fault, for syntax errors.
Error SyntaxError(std::string_view what);

}  // namespace morva::json
