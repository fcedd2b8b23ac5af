#include "json/reader.h"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "json/unescape.h"

namespace morva::json {

namespace od = simdjson::ondemand;
static_assert(kPadding >= simdjson::SIMDJSON_PADDING);

// What every value of one document shares.
struct Value::Context {
  TextStore* store;  // null when strings cannot be read as views
  const char* end;   // one past the document's text
};

struct ValueAccess {
  static od::value* Of(Value& v) { return static_cast<od::value*>(v.impl_); }
  static void MarkPlain(Value& v, bool plain) { v.plain_ = plain; }
  static Value Make(od::value* v, Kind kind, std::string_view token, const Value::Context* c) {
    return Value(v, kind, token, c);
  }
};

namespace {

Error FromCode(simdjson::error_code code) {
  if (code == simdjson::EMPTY) return NewError("unexpected end of JSON input");
  return SyntaxError(simdjson::error_message(code));
}

// The token without the blanks that follow it.
std::string_view TrimToken(std::string_view raw) {
  while (!raw.empty() &&
         (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t')) {
    raw.remove_suffix(1);
  }
  return raw;
}

// The kind follows from the token's first character; readers of each kind
// check the rest of the token.
simdjson::error_code KindOf(od::value& v, Kind& kind, std::string_view& token) {
  token = TrimToken(v.raw_json_token());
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

Error Visit(od::value& v, const Value::Context* context, FunctionRef<Error(Value&)>& fn) {
  Kind kind;
  std::string_view token;
  if (auto err = KindOf(v, kind, token)) return FromCode(err);
  Value value = ValueAccess::Make(&v, kind, token, context);
  return fn(value);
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

// Reads a text whose buffer already has the parser's padding.
Error ReadText(const char* data, size_t size, size_t capacity, TextStore* store,
               FunctionRef<Error(Value&)> fn) {
  const Value::Context context{store, data + size};
  size_t start = 0;
  while (start < size && (data[start] == ' ' || data[start] == '\n' || data[start] == '\r' ||
                          data[start] == '\t')) {
    ++start;
  }
  if (start == size) return NewError("unexpected end of JSON input");
  if (data[start] != '{' && data[start] != '[') {
    // The parser reads single scalars only at the root, where they cannot
    // be handed out as values; inside an array they can. The wrapped copy
    // is gone after the call, so nothing may view it.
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
  if (Error err = Visit(root, &context, fn)) return err;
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

namespace {

// The inside of a string token; false when the token is not a string.
bool StringInside(std::string_view token, std::string_view& text) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
  text = token.substr(1, token.size() - 2);
  return true;
}

bool HasEscape(std::string_view text) {
  return std::memchr(text.data(), '\\', text.size()) != nullptr;
}

// Errors of the parts that need the parser, asked of a value that was read
// straight from the text (which never hands out such values).
Error NotParsed() {
  return SyntaxError("value read without the parser");
}

}  // namespace

Error Value::ReadString(std::string& out) {
  std::string_view text;
  if (!StringInside(token_, text)) return SyntaxError("invalid string");
  if (!HasEscape(text)) {
    out.assign(text);
    return {};
  }
  if (!Unescape(text, out)) return SyntaxError("invalid escape in string");
  return {};
}

Error Value::ReadText(std::string_view& out) {
  TextStore* store = context_ ? context_->store : nullptr;
  if (store == nullptr) return NewError("json: a text view needs the document kept");
  std::string_view text;
  if (!StringInside(token_, text)) return SyntaxError("invalid string");
  if (plain_ || !HasEscape(text)) {
    out = text;
    return {};
  }
  std::string unescaped;
  if (!Unescape(text, unescaped)) return SyntaxError("invalid escape in string");
  out = store->Keep(unescaped);
  return {};
}

Error Value::ReadBool(bool& out) {
  if (impl_ == nullptr) return NotParsed();
  if (auto err = ValueAccess::Of(*this)->get_bool().get(out)) return FromCode(err);
  return {};
}

Result<std::string_view> Value::NumberText() {
  if (!ValidNumber(token_)) {
    return SyntaxError("invalid number literal " + std::string(token_));
  }
  return token_;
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
  if (impl_ == nullptr) return NotParsed();
  size_t count = 0;
  if (auto err = ValueAccess::Of(*this)->count_elements().get(count)) return FromCode(err);
  return count;
}

Error Value::ForEachElement(FunctionRef<Error(Value&)> fn) {
  if (impl_ == nullptr) return NotParsed();
  od::array array;
  if (auto err = ValueAccess::Of(*this)->get_array().get(array)) return FromCode(err);
  for (auto element : array) {
    od::value v;
    if (auto err = std::move(element).get(v)) return FromCode(err);
    if (Error err = Visit(v, context_, fn)) return err;
  }
  return {};
}

Error Value::ForEachMember(FunctionRef<Error(std::string_view, Value&)> fn) {
  if (impl_ == nullptr) return NotParsed();
  od::object object;
  if (auto err = ValueAccess::Of(*this)->get_object().get(object)) return FromCode(err);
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
    std::string_view token;
    if (auto err = KindOf(v, kind, token)) return FromCode(err);
    Value value = ValueAccess::Make(&v, kind, token, context_);
    if (Error err = fn(key, value)) return err;
  }
  return {};
}

namespace {

// Reads the flat objects of an array straight from its text, from the '['
// at p; returns one past its ']', or null for anything not of that form.
class FlatScanner {
 public:
  FlatScanner(const char* p, const Value::Context* context, FunctionRef<void()>& element,
              FunctionRef<Error(std::string_view, Value&)>& member)
      : p_(p), end_(context->end), context_(context), element_(element), member_(member) {}

  const char* Scan() {
    if (!Take('[')) return nullptr;
    if (Take(']')) return p_;
    do {
      if (!Object()) return nullptr;
    } while (Take(','));
    return Take(']') ? p_ : nullptr;
  }

 private:
  bool Take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  bool Object() {
    if (!Take('{')) return false;
    element_();
    if (Take('}')) return true;
    do {
      if (!Member()) return false;
    } while (Take(','));
    return Take('}');
  }

  bool Member() {
    if (!Take('"')) return false;
    const char* key = p_;
    p_ = FindQuoteOrSlash(p_, end_);
    if (p_ == end_ || *p_ != '"') return false;  // escaped keys go the ordinary way
    std::string_view name(key, static_cast<size_t>(p_ - key));
    ++p_;
    if (!Take(':')) return false;
    const char* begin = p_;
    Kind kind;
    bool escaped = false;
    if (Take('"')) {
      if (!SkipString(escaped)) return false;
      kind = Kind::kString;
    } else if (end_ - p_ >= 4 && std::memcmp(p_, "null", 4) == 0) {
      p_ += 4;
      kind = Kind::kNull;
    } else {
      return false;
    }
    Value value = ValueAccess::Make(
        nullptr, kind, std::string_view(begin, static_cast<size_t>(p_ - begin)), context_);
    ValueAccess::MarkPlain(value, !escaped);
    return !member_(name, value);
  }

  // Moves past the closing quote of the string whose inside starts at p_.
  bool SkipString(bool& escaped) {
    for (;;) {
      p_ = FindQuoteOrSlash(p_, end_);
      if (p_ == end_) return false;
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      escaped = true;
      if (end_ - p_ < 2) return false;
      p_ += 2;  // the escaped character, which may be a quote
    }
  }

  // The first '"' or '\\' in [p, end), or end. Strings are short, so this
  // looks at sixteen (or eight) bytes at a time rather than calling memchr
  // twice.
  static const char* FindQuoteOrSlash(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i slash = _mm_set1_epi8('\\');
    for (; end - p >= 16; p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int hits = _mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, slash)));
      if (hits != 0) return p + std::countr_zero(static_cast<unsigned>(hits));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
      constexpr uint64_t kOnes = 0x0101010101010101u;
      constexpr uint64_t kHigh = 0x8080808080808080u;
      auto zeroBytes = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
      for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // Bytes above a zero byte may be flagged wrongly; the lowest
        // flagged one, which is taken, is always right.
        const uint64_t hits = zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\'));
        if (hits != 0) return p + std::countr_zero(hits) / 8;
      }
    }
    while (p != end && *p != '"' && *p != '\\') ++p;
    return p;
  }

  const char* p_;
  const char* end_;
  const Value::Context* context_;
  FunctionRef<void()>& element_;
  FunctionRef<Error(std::string_view, Value&)>& member_;
};

}  // namespace

bool Value::ForEachFlatObject(FunctionRef<void()> element,
                              FunctionRef<Error(std::string_view, Value&)> member) {
  if (impl_ == nullptr || kind_ != Kind::kArray || context_ == nullptr) return false;
  const char* end = FlatScanner(token_.data(), context_, element, member).Scan();
  if (end == nullptr) return false;
  // The parser moves past the array as well; both must agree on where it
  // ends, or the text is not what the quick reading took it for.
  od::array array;
  std::string_view raw;
  if (ValueAccess::Of(*this)->get_array().get(array) || array.raw_json().get(raw)) return false;
  return TrimToken(raw).data() + TrimToken(raw).size() == end;
}

Error Read(std::string_view text, FunctionRef<Error(Value&)> fn) {
  std::string buffer;
  buffer.reserve(text.size() + kPadding);
  buffer.assign(text);
  return ReadText(buffer.data(), buffer.size(), buffer.capacity(), nullptr, fn);
}

Error ReadDocument(const Document& document, TextStore* store, FunctionRef<Error(Value&)> fn) {
  return ReadText(document.data(), document.size(), document.capacity() + kPadding, store, fn);
}

}  // namespace morva::json
