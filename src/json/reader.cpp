#include "json/reader.h"

#include <simdjson.h>

#include <charconv>
#include <cstring>

#include "json/unescape.h"

namespace morva::json {

namespace od = simdjson::ondemand;
static_assert(kPadding >= simdjson::SIMDJSON_PADDING);

struct ValueAccess {
  static od::value& Of(Value& v) { return *static_cast<od::value*>(v.impl_); }
  static Value Make(od::value& v, Kind kind) { return Value(&v, kind); }
};

namespace {

Error FromCode(simdjson::error_code code) {
  if (code == simdjson::EMPTY) return NewError("unexpected end of JSON input");
  return SyntaxError(simdjson::error_message(code));
}

// The kind follows from the token's first character; readers of each kind
// check the rest of the token.
simdjson::error_code KindOf(od::value& v, Kind& kind) {
  std::string_view token = v.raw_json_token();
  switch (token.empty() ? '\0' : token[0]) {
    case '"':
      kind = Kind::kString;
      return simdjson::SUCCESS;
    case '{':
      kind = Kind::kObject;
      return simdjson::SUCCESS;
    case '[':
      kind = Kind::kArray;
      return simdjson::SUCCESS;
    case 't':
    case 'f':
      kind = Kind::kBool;
      return simdjson::SUCCESS;
    case 'n': {
      // A member may read null as a no-op; the literal must still be right.
      bool isNull = false;
      if (auto err = v.is_null().get(isNull)) return err;
      if (!isNull) return simdjson::N_ATOM_ERROR;
      kind = Kind::kNull;
      return simdjson::SUCCESS;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      kind = Kind::kNumber;
      return simdjson::SUCCESS;
    default:
      return simdjson::TAPE_ERROR;
  }
}

Error Visit(od::value& v, FunctionRef<Error(Value&)>& fn) {
  Kind kind;
  if (auto err = KindOf(v, kind)) return FromCode(err);
  Value value = ValueAccess::Make(v, kind);
  return fn(value);
}

// The token without the blanks that follow it.
std::string_view Token(od::value& v) {
  std::string_view raw = v.raw_json_token();
  while (!raw.empty() &&
         (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t')) {
    raw.remove_suffix(1);
  }
  return raw;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool ValidNumber(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    size_t begin = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i > begin;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.' && (++i, !digits())) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

// Reads a document whose buffer already has the parser's padding.
Error ReadDocument(const char* data, size_t size, size_t capacity, FunctionRef<Error(Value&)> fn) {
  size_t start = 0;
  while (start < size && (data[start] == ' ' || data[start] == '\n' || data[start] == '\r' ||
                          data[start] == '\t')) {
    ++start;
  }
  if (start == size) return NewError("unexpected end of JSON input");
  if (data[start] != '{' && data[start] != '[') {
    // The parser reads single scalars only at the root, where they cannot
    // be handed out as values; inside an array they can.
    std::string wrapped = "[" + std::string(data, size) + "]";
    bool seen = false;
    return Read(wrapped, [&](Value& array) -> Error {
      return array.ForEachElement([&](Value& element) -> Error {
        if (seen) return SyntaxError("invalid character ',' after top-level value");
        seen = true;
        return fn(element);
      });
    });
  }
  // The parser's buffers are kept for the thread's next document, so that
  // a large answer does not pay for fresh memory twice; a document read
  // from inside another one's callback gets a parser of its own.
  static thread_local od::parser shared;
  static thread_local bool sharedInUse = false;
  od::parser own;
  od::parser& parser = sharedInUse ? own : shared;
  bool claimed = !sharedInUse;
  sharedInUse = true;
  struct Release {
    bool claimed;
    ~Release() {
      if (claimed) sharedInUse = false;
    }
  } release{claimed};
  od::document doc;
  if (auto err = parser.iterate(data, size, capacity).get(doc)) return FromCode(err);
  od::value root;
  if (auto err = doc.get_value().get(root)) return FromCode(err);
  if (Error err = Visit(root, fn)) return err;
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) {
    return SyntaxError("invalid character after top-level value");
  }
  return {};
}

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

Error SyntaxError(std::string_view what) {
  std::string text = "json: ";
  text.append(what);
  return NewError(std::move(text));
}

Error Value::ReadString(std::string& out) {
  std::string_view raw = Token(ValueAccess::Of(*this));
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') {
    return SyntaxError("invalid string");
  }
  std::string_view text = raw.substr(1, raw.size() - 2);
  if (std::memchr(text.data(), '\\', text.size()) == nullptr) {
    out.assign(text);
    return {};
  }
  if (!Unescape(text, out)) return SyntaxError("invalid escape in string");
  return {};
}

Error Value::ReadBool(bool& out) {
  if (auto err = ValueAccess::Of(*this).get_bool().get(out)) return FromCode(err);
  return {};
}

Result<std::string_view> Value::NumberText() {
  std::string_view raw = Token(ValueAccess::Of(*this));
  if (!ValidNumber(raw)) {
    return SyntaxError("invalid number literal " + std::string(raw));
  }
  return raw;
}

Error Value::ReadDouble(double& out) {
  Result<std::string_view> text = NumberText();
  if (text.err) return text.err;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), out);
  if (ec != std::errc() || end != text->data() + text->size()) {
    return NewError("json: cannot unmarshal number " + std::string(*text) + " into double");
  }
  return {};
}

Result<size_t> Value::CountElements() {
  size_t count = 0;
  if (auto err = ValueAccess::Of(*this).count_elements().get(count)) return FromCode(err);
  return count;
}

Error Value::ForEachElement(FunctionRef<Error(Value&)> fn) {
  od::array array;
  if (auto err = ValueAccess::Of(*this).get_array().get(array)) return FromCode(err);
  for (auto element : array) {
    od::value v;
    if (auto err = std::move(element).get(v)) return FromCode(err);
    if (Error err = Visit(v, fn)) return err;
  }
  return {};
}

Error Value::ForEachMember(FunctionRef<Error(std::string_view, Value&)> fn) {
  od::object object;
  if (auto err = ValueAccess::Of(*this).get_object().get(object)) return FromCode(err);
  std::string escapedKey;
  for (auto member : object) {
    od::field field;
    if (auto err = std::move(member).get(field)) return FromCode(err);
    // Keys without escapes are taken straight from the document.
    const char* begin = field.key().raw();
    const char* end = begin;
    while (*end != '"' && *end != '\\') ++end;
    std::string_view key(begin, static_cast<size_t>(end - begin));
    if (*end == '\\') {
      std::string_view text;
      if (auto err = field.unescaped_key().get(text)) return FromCode(err);
      escapedKey.assign(text);
      key = escapedKey;
    }
    od::value& v = field.value();
    Kind kind;
    if (auto err = KindOf(v, kind)) return FromCode(err);
    Value value = ValueAccess::Make(v, kind);
    if (Error err = fn(key, value)) return err;
  }
  return {};
}

Error Read(std::string_view text, FunctionRef<Error(Value&)> fn) {
  std::string buffer;
  buffer.reserve(text.size() + kPadding);
  buffer.assign(text);
  return ReadDocument(buffer.data(), buffer.size(), buffer.capacity(), fn);
}

Error ReadPadded(std::string& buffer, FunctionRef<Error(Value&)> fn) {
  if (buffer.capacity() < buffer.size() + kPadding) buffer.reserve(buffer.size() + kPadding);
  return ReadDocument(buffer.data(), buffer.size(), buffer.capacity(), fn);
}

}  // namespace morva::json
