// JSON-like values, as an error answer's extra map carries them.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace morva::errors {

class Value {
 public:
  using List = std::vector<Value>;
  using Map = std::map<std::string, Value>;
  using Data = std::variant<std::nullptr_t, bool, double, std::string, List, Map>;

  Value() : data_(nullptr) {}
  Value(std::nullptr_t) : data_(nullptr) {}        // NOLINT: implicit by design
  Value(bool b) : data_(b) {}                      // NOLINT
  Value(double n) : data_(n) {}                    // NOLINT
  Value(int n) : data_(static_cast<double>(n)) {}  // NOLINT
  Value(std::string s) : data_(std::move(s)) {}    // NOLINT
  Value(const char* s) : data_(std::string(s)) {}  // NOLINT
  Value(List list) : data_(std::move(list)) {}     // NOLINT
  Value(Map map) : data_(std::move(map)) {}        // NOLINT

  const Data& data() const { return data_; }
  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(data_); }

  // The "%v" form: "<nil>", true/false, the shortest number, the text
  // itself, "[a b]" for a list and "map[k:v]" for a map.
  std::string Text() const;

  bool operator==(const Value&) const = default;

 private:
  Data data_;
};

using ExtraMap = Value::Map;

}  // namespace morva::errors
