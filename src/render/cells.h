// The cells of a layout and the value sources they are filled from; see
// render/layout.h for how they are put together.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "chrono/time.h"
#include "render/json.h"
#include "render/producer.h"
#include "render/value_text.h"

namespace morva::render {
namespace detail {

// What a piece of a layout is, for the pieces that are not plain values.
struct pathKind {};
struct outerKind {};
struct rowKind {};
struct stepKind {};
// False, not an error, for types without a kind.
template <class X, class Kind>
concept isKind = std::is_same_v<typename X::kind, Kind>;

}  // namespace detail

// ---- value sources

struct Self {};
inline constexpr Self self{};

template <class... Members>
struct PathSource {
  using kind = detail::pathKind;
  std::tuple<Members...> members;
};
template <class... Members>
PathSource<Members...> Field(Members... members) {
  return {{members...}};
}

template <class U, class Src>
struct OuterSource {
  using kind = detail::outerKind;
  using item_type = U;
  std::string name;
  Src src;
};
template <class U, class Src = Self>
OuterSource<U, Src> Outer(std::string name, Src src = {}) {
  return {std::move(name), std::move(src)};
}

namespace detail {

template <size_t I, class Tuple, class V, class Use>
bool pathValue(const Tuple& members, const V& value, Use& use) {
  if constexpr (I == std::tuple_size_v<Tuple>) {
    return use(value);
  } else if constexpr (nullable<V>) {
    return value && pathValue<I>(members, *value, use);  // an absent link ends the output
  } else {
    return pathValue<I + 1>(members, std::invoke(std::get<I>(members), value), use);
  }
}

// Calls use with the value src gives for item; false (and no call) when
// there is no such value.
template <class T, class Src, class Use>
bool withValue(const Src& src, const T& item, Producer& out, Use&& use) {
  if constexpr (std::is_same_v<Src, Self>) {
    return use(item);
  } else if constexpr (std::is_member_object_pointer_v<Src>) {
    return use(item.*src);
  } else if constexpr (isKind<Src, pathKind>) {
    return pathValue<0>(src.members, item, use);
  } else if constexpr (isKind<Src, outerKind>) {
    const auto* outer = out.find<typename Src::item_type>(src.name);
    return outer != nullptr && withValue(src.src, *outer, out, use);
  } else {
    static_assert(std::is_invocable_v<const Src&, const T&>, "not a value source for this item");
    return use(std::invoke(src, item));
  }
}

struct cellTag {};

}  // namespace detail

// ---- cells

struct Lit : detail::cellTag {
  std::string text;
  template <class T>
  bool write(const T&, Producer& out) const {
    out.write(text);
    return true;
  }
};

// A value source written in one form.
template <class Src, class Form>
struct FormCell : detail::cellTag {
  Src src;
  template <class T>
  bool write(const T& item, Producer& out) const {
    return detail::withValue(src, item, out, [&](const auto& v) {
      Form::write(v, out);
      return true;
    });
  }
};

struct DefaultForm {
  template <class V>
  static void write(const V& v, Producer& out) {
    out.writeValue(v);
  }
};
struct RawForm {
  template <class V>
  static void write(const V& v, Producer& out) {
    out.writeRaw(v);
  }
};
struct DateTimeForm {
  static void write(const Time& t, Producer& out) { out.write(t.FormatDateTime()); }
  static void write(const CompactTime& t, Producer& out) { out.write(t.FormatDateTime()); }
};
struct JsonForm {
  template <class V>
  static void write(const V& v, Producer& out) {
    out.write(json(out.jsonWriter(), v));
  }
};

template <class... Cells>
struct CatCell : detail::cellTag {
  std::tuple<Cells...> cells;
  template <class T>
  bool write(const T& item, Producer& out) const {
    return std::apply([&](const auto&... c) { return (c.write(item, out) && ...); }, cells);
  }
};

// A literal, a cell or a value source, as a cell.
template <class X>
auto toCell(X x) {
  if constexpr (std::is_base_of_v<detail::cellTag, X>) {
    return x;
  } else if constexpr (detail::textLike<X>) {
    return Lit{{}, std::string(std::string_view(x))};
  } else {
    return FormCell<X, DefaultForm>{{}, std::move(x)};
  }
}

template <class Src>
FormCell<Src, DateTimeForm> DateTime(Src src) {
  return {{}, std::move(src)};
}
// A value written as it is, control characters and all: the output of
// its own that a command shows (messages of an application).
template <class Src>
FormCell<Src, RawForm> Raw(Src src) {
  return {{}, std::move(src)};
}
template <class Src>
FormCell<Src, JsonForm> Json(Src src) {
  return {{}, std::move(src)};
}
template <class... Parts>
auto Cat(Parts... parts) {
  return CatCell<decltype(toCell(std::move(parts)))...>{{}, {toCell(std::move(parts))...}};
}

}  // namespace morva::render
