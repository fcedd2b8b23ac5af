/*
 * Holds the non-template part of the codec: integer decoding with range checks, error texts,
 * number formatting, the growth rule for lists, and the codecs for times and for values of no
 * fixed type. The templates in the header call in here with a value, a type name and a path, and
 * the path is turned into text only once an error has to be built. Integers are parsed as a sign
 * and a 64-bit magnitude, then checked against the limits of the member's type before the output
 * is written, so a refused number leaves the output as it was. Values of no fixed type are read
 * and written by recursion, with object members going through an index that settles repeated keys.
 */
#include "json/codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "json/unescape.h"

namespace morva::json {
namespace {

// Recurses to the outermost parent first, so a path "cpu" whose parent is "flavor" gives
// "flavor.cpu". List elements and map entries pass their path on unchanged, so no index or key
// shows up in it.
std::string PathText(const Path* path) {
  if (path == nullptr) return "";
  std::string text = PathText(path->parent);
  if (!text.empty()) text += '.';
  text.append(path->name);
  return text;
}

// "json: cannot unmarshal <what> into "<path>" (<type>)", or "into <type>"
// for a value outside any record.
Error UnmarshalError(std::string_view what, std::string_view type, const Path* path) {
  std::string text = "json: cannot unmarshal ";
  text.append(what);
  text += " into ";
  if (path) {
    text += "\"" + PathText(path) + "\" (" + std::string(type) + ")";
  } else {
    text.append(type);
  }
  return NewError(std::move(text));
}

Error NumberError(std::string_view number, std::string_view type, const Path* path) {
  return UnmarshalError("number " + std::string(number), type, path);
}

// Reads an integer literal; false for a fraction, an exponent or overflow.
bool ParseInteger(std::string_view text, bool& negative, uint64_t& magnitude) {
  negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  // An unsigned from_chars accepts no minus sign, hence its removal above. It stops at the first
  // character that is not a digit, so "1.5" and "1e3" leave end short of the text and are refused,
  // even though 1e3 is a whole number.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  return ec == std::errc() && end == text.data() + text.size();
}

// The members of an object being decoded, where a repeated key replaces
// the value of the first. Few members are looked through; past that they
// are looked up by key, so that an object of many members is decoded in
// time that grows with its size, not with its square.
class MemberIndex {
 public:
  explicit MemberIndex(std::vector<std::pair<std::string, Any>>& members) : members_(members) {}

  // A repeated key keeps its first position and takes the last value: {"a":1,"b":2,"a":3} gives
  // a=3, then b=2.
  void Set(std::string_view key, Any value) {
    if (Any* same = Find(key)) {
      *same = std::move(value);
      return;
    }
    members_.emplace_back(std::string(key), std::move(value));
    // A non-empty index means the switch to lookup by key has happened. The 17th distinct member
    // triggers it and indexes all 17; from then on each new member must be added here, or Find
    // would miss it.
    if (!byKey_.empty()) {
      byKey_.emplace(members_.back().first, members_.size() - 1);
    } else if (members_.size() > kLookedThrough) {
      for (size_t i = 0; i < members_.size(); ++i) byKey_.emplace(members_[i].first, i);
    }
  }

 private:
  static constexpr size_t kLookedThrough = 16;

  Any* Find(std::string_view key) {
    if (byKey_.empty()) {
      for (auto& m : members_) {
        if (m.first == key) return &m.second;
      }
      return nullptr;
    }
    auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : &members_[it->second].second;
  }

  std::vector<std::pair<std::string, Any>>& members_;
  // Positions rather than pointers, since members_ moves its elements when it grows. std::less<>
  // lets Find look up a string_view without building a string.
  std::map<std::string, size_t, std::less<>> byKey_;  // positions in members_
};

}  // namespace

// A number is quoted in the message, other values are named by kind only. If the number's text
// cannot be read, that error is returned instead.
Error TypeError(Value& value, std::string_view type, const Path* path) {
  if (value.kind() == Kind::kNumber) {
    Result<std::string_view> number = value.NumberText();
    if (number.err) return number.err;
    return NumberError(*number, type, path);
  }
  return UnmarshalError(KindName(value.kind()), type, path);
}

Error DecodeSigned(Value& value, int64_t min, int64_t max, std::string_view type, const Path* path,
                   int64_t& out) {
  if (value.kind() != Kind::kNumber) return TypeError(value, type, path);
  Result<std::string_view> text = value.NumberText();
  if (text.err) return text.err;
  bool negative;
  uint64_t magnitude;
  if (!ParseInteger(*text, negative, magnitude)) return NumberError(*text, type, path);
  // min itself cannot be negated when it is the lowest int64_t, so one is added before negating
  // and again afterwards: for min -128 the limit is 127 + 1 = 128, which admits -128 and refuses
  // -129.
  if (negative ? magnitude > static_cast<uint64_t>(-(min + 1)) + 1
               : magnitude > static_cast<uint64_t>(max)) {
    return NumberError(*text, type, path);
  }
  // Negated while unsigned, where wrapping is defined, so that a magnitude of 2^63 becomes the
  // lowest int64_t without signed overflow.
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return {};
}

Error DecodeUnsigned(Value& value, uint64_t max, std::string_view type, const Path* path,
                     uint64_t& out) {
  if (value.kind() != Kind::kNumber) return TypeError(value, type, path);
  Result<std::string_view> text = value.NumberText();
  if (text.err) return text.err;
  bool negative;
  uint64_t magnitude;
  // Any minus sign is refused, so "-0" fails here although DecodeSigned reads it as 0.
  if (!ParseInteger(*text, negative, magnitude) || negative || magnitude > max) {
    return NumberError(*text, type, path);
  }
  out = magnitude;
  return {};
}

void WriteDouble(Writer& w, double value) {
  // JSON has no notation for NaN or the infinities.
  if (!std::isfinite(value)) {
    w.Null();
    return;
  }
  char buf[64];
  double magnitude = std::fabs(value);
  // Zero is kept out of the small range so that it is written in fixed notation. The upper limit
  // also keeps the text within buf: 1e300 in fixed notation would need 301 digits.
  bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
  char* end = std::to_chars(buf, buf + sizeof buf, value, format).ptr;
  std::string text(buf, end);
  // "1e-07" is written "1e-7".
  size_t n = text.size();
  // to_chars writes at least two exponent digits. Only negative exponents can carry a leading zero
  // here, as positive ones start at 21; "1e-10" is left alone.
  if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
    text.erase(n - 2, 1);
  }
  w.Raw(text);
}

bool AsciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    // Bytes outside A to Z must match exactly, so accented letters are not folded.
    if (x != y) return false;
  }
  return true;
}

bool DecodesAsMember(std::string_view written, std::string_view name) {
  std::string unescaped;
  return Unescape(written, unescaped) && AsciiEqualFold(unescaped, name);
}

ListCapacity ListCapacityFor(size_t count, size_t elementSize, size_t smallest,
                             size_t arrivedAfter) {
  // An element and its comma take two bytes at least.
  size_t fit = arrivedAfter / std::max<size_t>(smallest, 2);
  fit = std::min(fit, arrivedAfter / std::max<size_t>(elementSize, 1));
  // With 32 elements of 48 bytes, a smallest text of 60 and 600000 bytes arrived, fit is
  // min(10000, 12500) = 10000 and the capacity 10032. With nothing arrived, fit is 0 and the
  // capacity doubles to 64.
  return {count + std::max(fit, count), fit};
}

Error Codec<Time>::Decode(Value& v, Time& out, const Path* path) {
  if (v.IsNull()) return {};
  if (v.kind() != Kind::kString) return TypeError(v, "time", path);
  // Parsed apart from out, which changes only once the whole time is valid.
  std::string text;
  if (Error err = v.ReadString(text)) return err;
  Result<Time> t = Time::ParseRFC3339(text);
  if (t.err) return t.err;
  out = std::move(t.value);
  return {};
}

void Codec<Any>::Encode(Writer& w, const Any& v) {
  switch (v.kind) {
    case Kind::kNull:
      w.Null();
      return;
    case Kind::kBool:
      w.Bool(v.boolean);
      return;
    case Kind::kNumber:
      WriteDouble(w, v.number);
      return;
    case Kind::kString:
      w.String(v.text);
      return;
    case Kind::kArray:
      w.BeginArray();
      for (const Any& e : v.elements) Encode(w, e);
      w.EndArray();
      return;
    case Kind::kObject: {
      // Pointers are sorted, so v keeps its document order and no subtree is copied. The order by
      // bytes is the one the std::map codec writes.
      std::vector<const std::pair<std::string, Any>*> sorted;
      for (const auto& m : v.members) sorted.push_back(&m);
      std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
      w.BeginObject();
      for (const auto* m : sorted) {
        w.Key(m->first);
        Encode(w, m->second);
      }
      w.EndObject();
      return;
    }
  }
}

Error Codec<Any>::Decode(Value& v, Any& out, const Path* path) {
  // Clears whatever an earlier decode left, as == compares every field, including those the kind
  // does not use. Null therefore resets the value here instead of leaving it as it was.
  out = Any{};
  out.kind = v.kind();
  switch (v.kind()) {
    case Kind::kNull:
      return {};
    case Kind::kBool:
      return v.ReadBool(out.boolean);
    case Kind::kNumber:
      return v.ReadDouble(out.number);
    case Kind::kString:
      return v.ReadString(out.text);
    case Kind::kArray:
      // The reference from emplace_back stays valid during the nested call, which adds only to the
      // new element's own lists.
      return v.ForEachElement(
          [&](Value& e) -> Error { return Decode(e, out.elements.emplace_back(), path); });
    case Kind::kObject: {
      MemberIndex members(out.members);
      return v.ForEachMember([&](std::string_view key, Value& e) -> Error {
        // Decoded aside first, so a member whose value fails is not added; the members before it
        // stay in out.
        Any value;
        if (Error err = Decode(e, value, path)) return err;
        members.Set(key, std::move(value));
        return {};
      });
    }
  }
  return {};
}

}  // namespace morva::json
