// Record codec: a record lists its members once, and Marshal/Unmarshal
// handle the rest.
//
//   struct Flavor {
//     std::string Name;
//     uint32_t Cpu = 0;
//     std::string Gpu;
//     static constexpr auto JsonFields() {
//       return json::Fields(json::Field("name", &Flavor::Name), json::Field("cpu", &Flavor::Cpu),
//                           json::Field("gpu", &Flavor::Gpu, json::OmitEmpty));
//     }
//   };
//
// Writing: compact, members in the listed order, a member marked OmitEmpty
// left out when its text, number, list or map is empty or its optional is
// absent; records and times are always written; map keys sorted.
// Reading: unknown members are ignored, missing ones keep their value; a
// key matches the member of that name, or failing that one whose name
// differs only in letter case. null leaves texts, numbers, records and
// times as they are and empties lists, maps and optionals. An integer that
// is negative for an unsigned member, fractional, or out of range fails
// the whole decode.
//
// A record may hold its texts as std::string_view into the answer itself
// rather than as copies: it then names the store they point into in a
// member `TextStorePtr Texts` (see KeepsTexts), which decoding fills.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "chrono/time.h"
#include "json/any.h"
#include "json/document.h"
#include "json/large_buffer_observer.h"
#include "json/reader.h"
#include "json/writer.h"

namespace morva::json {

struct OmitEmptyTag {};
inline constexpr OmitEmptyTag OmitEmpty{};

template <class C, class T>
struct Member {
  using Type = T;
  std::string_view name;
  T C::*ptr;
  bool omitEmpty;
};

template <class C, class T>
constexpr Member<C, T> Field(std::string_view name, T C::*ptr) {
  return {name, ptr, false};
}
template <class C, class T>
constexpr Member<C, T> Field(std::string_view name, T C::*ptr, OmitEmptyTag) {
  return {name, ptr, true};
}
template <class... M>
constexpr auto Fields(M... members) {
  return std::make_tuple(members...);
}

template <class T>
concept Record = requires {
  T::JsonFields();
};

// The member names that lead to a value being decoded, for error texts.
struct Path {
  std::string_view name;
  const Path* parent;
};

// "json: cannot unmarshal number -1 into "expect" (uint32)".
Error TypeError(Value& value, std::string_view type, const Path* path);
Error DecodeSigned(Value& value, int64_t min, int64_t max, std::string_view type, const Path* path,
                   int64_t& out);
Error DecodeUnsigned(Value& value, uint64_t max, std::string_view type, const Path* path,
                     uint64_t& out);
// Doubles as Go writes them: fixed notation except for very small or large
// magnitudes, which use exponents such as 1e-7 and 1e+21.
void WriteDouble(Writer& w, double value);
bool AsciiEqualFold(std::string_view a, std::string_view b);

// Whether a member whose name a text writes as written (between its
// quotes, escapes unresolved) is decoded into a record's member named
// name: once unescaped, the two differ in ASCII letter case at most. A
// name with an invalid escape fails the whole decode and matches nothing.
bool DecodesAsMember(std::string_view written, std::string_view name);

// The room a list being read is given when it is full at count elements
// of elementSize bytes each. It follows what has arrived: room for as many
// more elements as the text that has arrived from the next one on could
// hold at the smallest element size seen (and for no more bytes of
// elements than that text has), or for as many more as the list holds
// when that is more, as a list grows anyway. A large list read from a
// whole text is so read once into room reserved for it, neither counted
// first (a second pass over its text) nor grown by doubling; room reserved
// and not needed is never written, so it costs address space only.
struct ListCapacity {
  size_t capacity;
  // The elements after count that the text that has arrived can hold.
  size_t fresh;
};
ListCapacity ListCapacityFor(size_t count, size_t elementSize, size_t smallest,
                             size_t arrivedAfter);

// Tracks the smallest distance between the starts of a list's elements.
class ElementSizes {
 public:
  // The element e starts; whether the list is now past its first few.
  bool Next(const Value& e) {
    const size_t at = e.Offset();
    if (seen_ > 0) smallest_ = std::min(smallest_, at - last_);
    last_ = at;
    return ++seen_ > kFirstFew;
  }
  size_t smallest() const { return smallest_; }
  size_t last() const { return last_; }

 private:
  // Up to here a list grows as lists do.
  static constexpr size_t kFirstFew = 16;
  size_t seen_ = 0;
  size_t last_ = 0;
  size_t smallest_ = std::numeric_limits<size_t>::max();
};

template <class T, class = void>
struct Codec;

template <>
struct Codec<std::string> {
  static void Encode(Writer& w, const std::string& v) { w.String(v); }
  static bool IsEmpty(const std::string& v) { return v.empty(); }
  static Error Decode(Value& v, std::string& out, const Path* path) {
    if (v.kind() == Kind::kString) return v.ReadString(out);
    return v.IsNull() ? Error() : TypeError(v, "string", path);
  }
};

// A view of a text owned by the store of the record being decoded.
template <>
struct Codec<std::string_view> {
  static void Encode(Writer& w, std::string_view v) { w.String(v); }
  static bool IsEmpty(std::string_view v) { return v.empty(); }
  static Error Decode(Value& v, std::string_view& out, const Path* path) {
    if (v.kind() == Kind::kString) return v.ReadText(out);
    return v.IsNull() ? Error() : TypeError(v, "string", path);
  }
};

template <>
struct Codec<bool> {
  static void Encode(Writer& w, bool v) { w.Bool(v); }
  static bool IsEmpty(bool v) { return !v; }
  static Error Decode(Value& v, bool& out, const Path* path) {
    if (v.kind() == Kind::kBool) return v.ReadBool(out);
    return v.IsNull() ? Error() : TypeError(v, "bool", path);
  }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Encode(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) {
      w.Int(v);
    } else {
      w.Uint(v);
    }
  }
  static bool IsEmpty(T v) { return v == 0; }
  static constexpr std::string_view TypeName() {
    if constexpr (std::is_signed_v<T>) {
      return sizeof(T) == 4 ? "int32" : sizeof(T) == 8 ? "int64" : "int";
    } else {
      return sizeof(T) == 4 ? "uint32" : sizeof(T) == 8 ? "uint64" : "uint";
    }
  }
  static Error Decode(Value& v, T& out, const Path* path) {
    if (v.IsNull()) return {};
    if constexpr (std::is_signed_v<T>) {
      int64_t n = 0;
      Error err = DecodeSigned(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                               TypeName(), path, n);
      if (!err) out = static_cast<T>(n);
      return err;
    } else {
      uint64_t n = 0;
      Error err = DecodeUnsigned(v, std::numeric_limits<T>::max(), TypeName(), path, n);
      if (!err) out = static_cast<T>(n);
      return err;
    }
  }
};

template <>
struct Codec<double> {
  static void Encode(Writer& w, double v) { WriteDouble(w, v); }
  static bool IsEmpty(double v) { return v == 0; }
  static Error Decode(Value& v, double& out, const Path* path) {
    if (v.kind() == Kind::kNumber) return v.ReadDouble(out);
    return v.IsNull() ? Error() : TypeError(v, "double", path);
  }
};

template <>
struct Codec<Time> {
  static void Encode(Writer& w, const Time& v) { w.String(v.FormatRFC3339()); }
  static bool IsEmpty(const Time&) { return false; }
  static Error Decode(Value& v, Time& out, const Path* path);
};

template <>
struct Codec<Any> {
  static void Encode(Writer& w, const Any& v);
  static bool IsEmpty(const Any& v) { return v.kind == Kind::kNull; }
  static Error Decode(Value& v, Any& out, const Path* path);
};

template <class T>
struct Codec<std::vector<T>> {
  static void Encode(Writer& w, const std::vector<T>& v) {
    w.BeginArray();
    for (const T& e : v) Codec<T>::Encode(w, e);
    w.EndArray();
  }
  static bool IsEmpty(const std::vector<T>& v) { return v.empty(); }
  static Error Decode(Value& v, std::vector<T>& out, const Path* path) {
    out.clear();
    if (v.IsNull()) return {};
    if (v.kind() != Kind::kArray) return TypeError(v, "list", path);
    ElementSizes sizes;
    std::unique_ptr<LargeBufferObserver::Work> filling;  // ended before the room is freed
    return v.ForEachElement([&](Value& e) -> Error {
      if (sizes.Next(e) && out.size() == out.capacity()) {
        const ListCapacity room =
            ListCapacityFor(out.size(), sizeof(T), sizes.smallest(), e.Arrived() - sizes.last());
        filling.reset();
        if (LargeBufferObserver* fresh = e.largeBuffers()) {
          filling = Grow(out, room, *fresh);
        } else {
          out.reserve(room.capacity);
        }
      }
      return Codec<T>::Decode(e, out.emplace_back(), path);
    });
  }

 private:
  // Moves the list into room for room.capacity elements that fresh is told
  // of before anything is written there: the moved elements and those
  // whose text has arrived fill it first.
  static std::unique_ptr<LargeBufferObserver::Work> Grow(std::vector<T>& out,
                                                         const ListCapacity& room,
                                                         LargeBufferObserver& fresh) {
    std::vector<T> grown;
    grown.reserve(room.capacity);
    fresh.Reserved(grown.data(), room.capacity * sizeof(T));
    if constexpr (std::is_trivially_copyable_v<T>) {
      // Copied a block at a time, each block's old room passed on once it
      // is copied, so that a list of a million records is not held twice
      // while it moves. Only the room after the copies is filled ahead, and
      // only once they are made: room for them filled ahead of the copy
      // would hold them twice all the same.
      constexpr size_t kBlock = std::max<size_t>(1, (size_t{1} << 20) / sizeof(T));
      for (size_t i = 0; i < out.size(); i += kBlock) {
        const size_t n = std::min(kBlock, out.size() - i);
        grown.insert(grown.end(), out.begin() + static_cast<ptrdiff_t>(i),
                     out.begin() + static_cast<ptrdiff_t>(i + n));
        fresh.Passed(out.data() + i, n * sizeof(T));
      }
      out.swap(grown);
      return fresh.Filling(out.data() + out.size(), room.fresh * sizeof(T));
    } else {
      auto filling = fresh.Filling(grown.data(), (out.size() + room.fresh) * sizeof(T));
      grown.insert(grown.end(), std::make_move_iterator(out.begin()),
                   std::make_move_iterator(out.end()));
      out.swap(grown);
      return filling;
    }
  }
};

// Where the texts of a list that keeps them live: in the answer it came
// in, kept whole, or copied into a store of their own while the answer
// is let go as it is read (see CopiesTexts).
enum class TextsIn : uint8_t { kAnswer, kCopies };

// A list whose elements' texts view the store it keeps (see KeepsTexts);
// read and written as the JSON list itself.
template <class T, TextsIn In = TextsIn::kAnswer>
struct KeptList {
  std::vector<T> Items;
  TextStorePtr Texts = nullptr;
  static constexpr bool kCopiesTexts = In == TextsIn::kCopies;
};

template <class T, TextsIn In>
struct Codec<KeptList<T, In>> {
  static void Encode(Writer& w, const KeptList<T, In>& v) {
    Codec<std::vector<T>>::Encode(w, v.Items);
  }
  static bool IsEmpty(const KeptList<T, In>& v) { return v.Items.empty(); }
  static Error Decode(Value& v, KeptList<T, In>& out, const Path* path) {
    return Codec<std::vector<T>>::Decode(v, out.Items, path);
  }
};

// A fixed-size JSON array: further elements are dropped, missing ones stay
// as they are.
template <class T, size_t N>
struct Codec<std::array<T, N>> {
  static void Encode(Writer& w, const std::array<T, N>& v) {
    w.BeginArray();
    for (const T& e : v) Codec<T>::Encode(w, e);
    w.EndArray();
  }
  static bool IsEmpty(const std::array<T, N>&) { return N == 0; }
  static Error Decode(Value& v, std::array<T, N>& out, const Path* path) {
    if (v.IsNull()) return {};
    if (v.kind() != Kind::kArray) return TypeError(v, "array", path);
    size_t i = 0;
    return v.ForEachElement(
        [&](Value& e) -> Error { return i < N ? Codec<T>::Decode(e, out[i++], path) : Error(); });
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static void Encode(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::Encode(w, *v);
    } else {
      w.Null();
    }
  }
  static bool IsEmpty(const std::optional<T>& v) { return !v || Codec<T>::IsEmpty(*v); }
  static Error Decode(Value& v, std::optional<T>& out, const Path* path) {
    if (v.IsNull()) {
      out.reset();
      return {};
    }
    if (!out) out.emplace();
    return Codec<T>::Decode(v, *out, path);
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  // std::map iterates in byte order of its keys, the order JSON maps take.
  static void Encode(Writer& w, const std::map<std::string, T>& v) {
    w.BeginObject();
    for (const auto& [key, value] : v) {
      w.Key(key);
      Codec<T>::Encode(w, value);
    }
    w.EndObject();
  }
  static bool IsEmpty(const std::map<std::string, T>& v) { return v.empty(); }
  static Error Decode(Value& v, std::map<std::string, T>& out, const Path* path) {
    if (v.IsNull()) {
      out.clear();
      return {};
    }
    if (v.kind() != Kind::kObject) return TypeError(v, "map", path);
    return v.ForEachMember([&](std::string_view key, Value& e) -> Error {
      T value{};
      if (Error err = Codec<T>::Decode(e, value, path)) return err;
      out.insert_or_assign(std::string(key), std::move(value));
      return {};
    });
  }
};

template <Record T>
struct Codec<T> {
  static constexpr auto kFields = T::JsonFields();
  static constexpr size_t N = std::tuple_size_v<decltype(kFields)>;

  static void Encode(Writer& w, const T& v) {
    w.BeginObject();
    EncodeMembers(w, v, std::make_index_sequence<N>());
    w.EndObject();
  }
  static bool IsEmpty(const T&) { return false; }

  static Error Decode(Value& v, T& out, const Path* path) {
    if (v.IsNull()) return {};
    if (v.kind() != Kind::kObject) return TypeError(v, "object", path);
    size_t next = 0;
    auto member = [&](std::string_view key, Value& mv) -> Error {
      return DecodeMember(key, mv, out, next, path);
    };
    if constexpr (kAllViews) {
      // The records of large answers: texts in the listed order are stored
      // by the reader itself, the rest go through member.
      const std::array<std::string_view*, N> slots = std::apply(
          [&](const auto&... m) { return std::array<std::string_view*, N>{&(out.*(m.ptr))...}; },
          kFields);
      return v.ForEachMember(TextMembers{kNames.data(), slots.data(), N, &next}, member);
    } else {
      return v.ForEachMember(member);
    }
  }

  // One member of the object being decoded; next is where the following
  // member is looked for first.
  static Error DecodeMember(std::string_view key, Value& v, T& out, size_t& next,
                            const Path* path) {
    size_t i = Find(key, next);
    if (i == N) return {};
    next = i + 1;
    return DecodeMemberAt(i, v, out, path, std::make_index_sequence<N>());
  }

 private:
  template <size_t... I>
  static void EncodeMembers(Writer& w, const T& v, std::index_sequence<I...>) {
    (EncodeMember<I>(w, v), ...);
  }
  template <size_t I>
  static void EncodeMember(Writer& w, const T& v) {
    constexpr auto m = std::get<I>(kFields);
    using F = typename decltype(m)::Type;
    const F& value = v.*(m.ptr);
    if (m.omitEmpty && Codec<F>::IsEmpty(value)) return;
    // Names are constants, nearly all of them plain, and those are copied
    // rather than escaped: `morvactl log --show json` of a million records
    // (bench/log_search) takes 112 ms of user time instead of 124 ms.
    if constexpr (NeedsNoEscapes(m.name)) {
      w.PlainKey(m.name);
    } else {
      w.Key(m.name);
    }
    Codec<F>::Encode(w, value);
  }

  // Members usually arrive in the listed order, so the one after the last
  // match is tried first.
  static size_t Find(std::string_view key, size_t next) {
    if (next < N && SameName(kNames[next], key)) return next;
    for (size_t i = 0; i < N; ++i) {
      if (kNames[i] == key) return i;
    }
    for (size_t i = 0; i < N; ++i) {
      if (AsciiEqualFold(kNames[i], key)) return i;
    }
    return N;
  }

  template <size_t I>
  static Error DecodeMember(Value& v, T& out, const Path* parent) {
    constexpr auto m = std::get<I>(kFields);
    using F = typename decltype(m)::Type;
    Path path{m.name, parent};
    return Codec<F>::Decode(v, out.*(m.ptr), &path);
  }
  // Member i's decoder, picked by comparison rather than through a table
  // of function pointers, so that each decoder can be inlined.
  template <size_t... I>
  static Error DecodeMemberAt(size_t i, Value& v, T& out, const Path* path,
                              std::index_sequence<I...>) {
    Error err;
    (void)((i == I && (err = DecodeMember<I>(v, out, path), true)) || ...);
    return err;
  }
  template <size_t... I>
  static constexpr std::array<std::string_view, N> MakeNames(std::index_sequence<I...>) {
    return {std::get<I>(kFields).name...};
  }
  static constexpr std::array<std::string_view, N> kNames =
      MakeNames(std::make_index_sequence<N>());
  // Every member a view of a text.
  static constexpr bool kAllViews = std::apply(
      [](const auto&... m) {
        return (std::is_same_v<typename std::remove_cvref_t<decltype(m)>::Type, std::string_view> &&
                ...);
      },
      kFields);
};

// Calls fn(name, value, omitEmpty) for each listed member of a record.
template <Record T, class F>
void VisitFields(const T& record, F&& fn) {
  std::apply([&](const auto&... m) { (fn(m.name, record.*(m.ptr), m.omitEmpty), ...); },
             T::JsonFields());
}

template <class T>
std::string Marshal(const T& value) {
  Writer w;
  Codec<T>::Encode(w, value);
  return w.Take();
}

// A record whose texts view the document it was decoded from, and which
// keeps that document (and the copies of escaped texts) in Texts.
template <class T>
concept KeepsTexts = requires(T& t) {
  requires std::is_same_v<decltype(t.Texts), TextStorePtr>;
};

// A record that KeepsTexts whose texts, read from an arriving text, are
// copies in its store rather than views of the answer: the answer is then
// let go as it is read. For records whose texts are a small part of their
// JSON, where holding the whole answer would cost more than the copies.
template <class T>
concept CopiesTexts = KeepsTexts<T> && requires {
  requires T::kCopiesTexts;
};

// Decodes document, held in one piece, in place without copying it. A
// record that KeepsTexts shares the document, so its views stay valid as
// long as the record (or a copy of it) lives; anything else is done with
// it on return. largeBuffers, when given, is told of large room decoding
// reserves.
template <class T>
Error UnmarshalDocument(DocumentPtr document, T& out, LargeBufferObserver* largeBuffers = nullptr) {
  auto decode = [&](Value& v) -> Error { return Codec<T>::Decode(v, out, nullptr); };
  if constexpr (KeepsTexts<T>) {
    auto store = std::make_shared<TextStore>(std::move(document));
    // Kept first: whatever is decoded, also before a failure, views it.
    out.Texts = store;
    return ReadDocument(store->document(), store.get(), decode, largeBuffers);
  } else {
    return ReadDocument(*document, nullptr, decode, largeBuffers);
  }
}

// The pieces of an arriving text that nothing views once it is decoded:
// each is let go once it has been read, so that the text costs one piece
// of memory however large it is.
inline constexpr Document::Growth kPassingPieces{64 << 10, 1 << 20};

// Decodes the first value of a text while it arrives (see ReadArriving),
// into a document whose first piece has room bytes (up to a piece of
// kPassingPieces for a record that does not keep its texts or copies
// them): refill adds to it as decoding gets to the end of what is there,
// and what follows the value is left unread. Texts are viewed as with
// UnmarshalDocument, or copied (CopiesTexts).
template <class T>
Error UnmarshalArriving(size_t room, Refill refill, T& out,
                        LargeBufferObserver* largeBuffers = nullptr) {
  auto decode = [&](Value& v) -> Error { return Codec<T>::Decode(v, out, nullptr); };
  if constexpr (CopiesTexts<T>) {
    Document document(kPassingPieces);
    document.Reserve(std::min(room, kPassingPieces.largest));
    auto store = std::make_shared<TextStore>();
    out.Texts = store;
    return ReadArriving(document, store.get(), refill, decode, AfterValue::kLeft, largeBuffers);
  } else if constexpr (KeepsTexts<T>) {
    auto document = std::make_shared<Document>();
    document->Reserve(room);
    if (largeBuffers != nullptr) largeBuffers->Reserved(document->end(), document->freeBytes());
    auto store = std::make_shared<TextStore>(document);
    out.Texts = store;
    return ReadArriving(*document, store.get(), refill, decode, AfterValue::kLeft, largeBuffers);
  } else {
    Document document(kPassingPieces);
    document.Reserve(std::min(room, kPassingPieces.largest));
    return ReadArriving(document, nullptr, refill, decode, AfterValue::kLeft, largeBuffers);
  }
}

template <class T>
Error Unmarshal(std::string_view text, T& out) {
  if constexpr (KeepsTexts<T>) {
    return UnmarshalDocument(std::make_shared<const Document>(text), out);
  } else {
    return Read(text, [&](Value& v) -> Error { return Codec<T>::Decode(v, out, nullptr); });
  }
}

}  // namespace morva::json
