// Compact JSON writer with the program's escaping rules: no white space,
// "<", ">" and "&" as \u003c, \u003e and \u0026, U+2028 and U+2029
// escaped, invalid UTF-8 replaced by U+FFFD. Commas are placed by the
// writer; callers only open, name and close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/function_ref.h"

namespace morva::json {

class Writer {
 public:
  // What a writer that is not held whole hands its text on to.
  using Sink = FunctionRef<void(std::string_view)>;

  Writer() = default;
  // A writer that hands its text on to sink in pieces of about 64 KiB as
  // they fill, holding no more than one; Flush hands on the rest. Its
  // str() is the text not yet handed on.
  explicit Writer(Sink sink);

  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  Writer& Key(std::string_view name);
  // The same for a name that needs no escapes (NeedsNoEscapes), written
  // as it is.
  Writer& PlainKey(std::string_view name);
  Writer& String(std::string_view text);
  Writer& Int(int64_t value);
  Writer& Uint(uint64_t value);
  Writer& Double(double value);
  Writer& Bool(bool value);
  Writer& Null();
  // Inserts an already encoded JSON value.
  Writer& Raw(std::string_view encoded);

  std::string_view str() const { return {out_.data(), size_}; }
  std::string Take();
  // Starts a new text, keeping the storage of the last one.
  void Clear();
  // Hands the text written since the last piece on to the sink.
  void Flush();

 private:
  void BeforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (nonEmpty_) Put(',');
    nonEmpty_ = depth_ > 0;
  }
  Writer& Open(char bracket);
  Writer& Close(char bracket);
  // Room for count more bytes after the text, which the caller fills.
  char* Extend(size_t count) {
    if (out_.size() - size_ < count) Grow(count);
    return out_.data() + size_;
  }
  void Grow(size_t count);
  void Put(char c) {
    *Extend(1) = c;
    ++size_;
  }
  void Put(std::string_view text);
  void PutQuoted(std::string_view text);
  template <class Number>
  void PutNumber(Number value);

  // The text is the first size_ bytes; the rest is room for what follows.
  std::string out_;
  size_t size_ = 0;
  // Only the innermost open container needs to know whether it holds an
  // element yet: the ones around it always do.
  size_t depth_ = 0;
  bool nonEmpty_ = false;
  bool afterKey_ = false;
  std::optional<Sink> sink_;
};

// Whether text is written as it is between its quotes: printable ASCII
// other than the quote, the backslash and the three escaped for HTML.
constexpr bool NeedsNoEscapes(std::string_view text) {
  for (char c : text) {
    if (c < ' ' || c > '~' || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
      return false;
    }
  }
  return true;
}

// Appends text as a quoted JSON string to out.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace morva::json
