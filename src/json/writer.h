// Compact JSON writer with the program's escaping rules: no white space,
// "<", ">" and "&" as \u003c, \u003e and \u0026, U+2028 and U+2029
// escaped, invalid UTF-8 replaced by U+FFFD. Commas are placed by the
// writer; callers only open, name and close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morva::json {

class Writer {
 public:
  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  Writer& Key(std::string_view name);
  Writer& String(std::string_view text);
  Writer& Int(int64_t value);
  Writer& Uint(uint64_t value);
  Writer& Double(double value);
  Writer& Bool(bool value);
  Writer& Null();
  // Inserts an already encoded JSON value.
  Writer& Raw(std::string_view encoded);

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }
  // Starts a new text, keeping the storage of the last one.
  void Clear();

 private:
  void BeforeValue();
  Writer& Open(char bracket);
  Writer& Close(char bracket);

  std::string out_;
  // Only the innermost open container needs to know whether it holds an
  // element yet: the ones around it always do.
  size_t depth_ = 0;
  bool nonEmpty_ = false;
  bool afterKey_ = false;
};

// Appends text as a quoted JSON string to out.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace morva::json
