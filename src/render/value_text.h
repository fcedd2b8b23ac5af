// Default texts of values in table cells: text unchanged, integers in
// decimal, booleans as true/false, lists as "[a b]", maps as "map[k:v]",
// times in their full form ("2017-03-01 09:05:00.5 +0800 CST").
#pragma once

#include <charconv>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/go_text.h"
#include "chrono/time.h"
#include "json/compact_time.h"

namespace morva::render {
namespace detail {

template <class>
inline constexpr bool isOptional = false;
template <class X>
inline constexpr bool isOptional<std::optional<X>> = true;

// Lists: vectors, and the spans of records that view their lists.
template <class>
inline constexpr bool isVector = false;
template <class X, class A>
inline constexpr bool isVector<std::vector<X, A>> = true;
template <class X, size_t N>
inline constexpr bool isVector<std::span<X, N>> = true;

template <class V>
concept mapLike = requires {
  typename V::key_type;
  typename V::mapped_type;
};

template <class V>
concept textLike = std::is_convertible_v<const V&, std::string_view>;

// Optionals and pointers: values that may be absent (a span names an
// element type as pointers do, but is never absent).
template <class V>
concept nullable = isOptional<V> || std::is_pointer_v<V> || requires(const V& v) {
  typename V::element_type;
  static_cast<bool>(v);
};

template <class>
inline constexpr bool alwaysFalse = false;

}  // namespace detail

template <class V>
void appendValue(std::string& out, const V& value) {
  if constexpr (detail::textLike<V>) {
    out += std::string_view(value);
  } else if constexpr (std::is_same_v<V, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<V>) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end);
  } else if constexpr (std::is_floating_point_v<V>) {
    out += FormatFloatV(static_cast<double>(value));
  } else if constexpr (std::is_same_v<V, Time> || std::is_same_v<V, CompactTime>) {
    out += value.String();
  } else if constexpr (detail::nullable<V>) {
    using Inner = std::remove_cvref_t<decltype(*value)>;
    if (value) {
      appendValue(out, *value);
    } else if constexpr (detail::isVector<Inner>) {
      out += "[]";  // an absent list prints like an empty one
    } else if constexpr (detail::mapLike<Inner>) {
      out += "map[]";
    } else {
      out += "<nil>";
    }
  } else if constexpr (detail::mapLike<V>) {
    out += "map[";
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out += ' ';
      first = false;
      appendValue(out, key);
      out += ':';
      appendValue(out, item);
    }
    out += ']';
  } else if constexpr (detail::isVector<V>) {
    out += '[';
    for (size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ' ';
      appendValue(out, value[i]);
    }
    out += ']';
  } else {
    static_assert(detail::alwaysFalse<V>, "no default text for this type: give the cell a form");
  }
}

}  // namespace morva::render
