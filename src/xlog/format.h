// Type-safe printf-style and print-style formatting for log lines.
//
// Values are passed as Arg, a view that remembers how to print the value it
// refers to; nothing is formatted until the text is asked for, so lines
// below the output level cost no formatting. An Arg refers to its value
// and must not outlive the full expression it was made in.
//
// Verbs: %v (default form), %s, %d, %q (quoted string or character), %x and
// %X (hex of integers and strings), %f %e %g (floats), %t (bool), %c (a
// character from an integer), %% (a percent sign); with the flags "-", "+",
// "0", " ", "#", a width and a precision. A verb that does not fit its value
// prints the default form. Quoting and the default form of floats are
// those of the controller's own tools (base/go_text.h). Mistakes show in the text as %!v(MISSING),
// %!(EXTRA value) or %!z(value) for an unknown verb z.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"

namespace morva::xlog {

struct Directive {
  char verb = 'v';
  bool minus = false, plus = false, zero = false, space = false, sharp = false;
  int width = -1;
  int prec = -1;
};

namespace detail {

void FormatBool(std::string& out, bool v, const Directive& s);
void FormatInt(std::string& out, int64_t v, const Directive& s);
void FormatUint(std::string& out, uint64_t v, const Directive& s);
void FormatFloat(std::string& out, double v, const Directive& s);
void FormatString(std::string& out, std::string_view v, const Directive& s);
void FormatPointer(std::string& out, const void* p, const Directive& s);
// Pads text formatted into out from start to the directive's width.
void Pad(std::string& out, size_t start, const Directive& s, bool numeric);

template <class T>
concept HasString = requires(const T& v) {
  { v.String() } -> std::convertible_to<std::string>;
};

template <class T>
concept Range = requires(const T& v) {
  std::begin(v);
  std::end(v);
};

template <class T>
concept PairLike = requires(const T& v) {
  v.first;
  v.second;
};

template <class T>
inline constexpr bool kIsString = std::is_same_v<T, std::string> ||
                                  std::is_same_v<T, std::string_view> ||
                                  std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                                  (std::is_array_v<T> &&
                                   std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);

template <class T>
void FormatValue(std::string& out, const T& v, const Directive& s);

template <class R>
void FormatRange(std::string& out, const R& r, const Directive& s) {
  using Elem = std::remove_cvref_t<decltype(*std::begin(r))>;
  constexpr bool kMap = PairLike<Elem>;
  Directive inner = s;
  inner.width = -1;
  size_t start = out.size();
  out += kMap ? "map[" : "[";
  bool first = true;
  for (const auto& e : r) {
    if (!first) out += ' ';
    first = false;
    if constexpr (kMap) {
      FormatValue(out, e.first, inner);
      out += ':';
      FormatValue(out, e.second, inner);
    } else {
      FormatValue(out, e, inner);
    }
  }
  out += ']';
  Pad(out, start, s, false);
}

template <class T>
void FormatValue(std::string& out, const T& v, const Directive& s) {
  if constexpr (std::is_same_v<T, bool>) {
    FormatBool(out, v, s);
  } else if constexpr (std::is_same_v<T, char>) {
    FormatString(out, std::string_view(&v, 1), s);
  } else if constexpr (std::is_enum_v<T>) {
    FormatValue(out, static_cast<std::underlying_type_t<T>>(v), s);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    FormatInt(out, v, s);
  } else if constexpr (std::is_integral_v<T>) {
    FormatUint(out, v, s);
  } else if constexpr (std::is_floating_point_v<T>) {
    FormatFloat(out, static_cast<double>(v), s);
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    FormatString(out, v ? std::string_view(v) : std::string_view("<nil>"), s);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    FormatString(out, std::string_view(v), s);
  } else if constexpr (std::is_same_v<T, Error>) {
    FormatString(out, v ? v.Text() : std::string("<nil>"), s);
  } else if constexpr (HasString<T>) {
    FormatString(out, v.String(), s);
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    FormatPointer(out, static_cast<const void*>(v), s);
  } else if constexpr (Range<T>) {
    FormatRange(out, v, s);
  } else {
    static_assert(!sizeof(T*), "no log form for this type");
  }
}

}  // namespace detail

class Arg {
 public:
  template <class T>
  Arg(const T& v)  // NOLINT: implicit by design, so that values pass as they are
      : value_(&v), format_(&Thunk<T>), isString_(detail::kIsString<T>) {}

  bool IsString() const { return isString_; }
  void AppendTo(std::string& out, const Directive& s) const { format_(out, value_, s); }

 private:
  template <class T>
  static void Thunk(std::string& out, const void* v, const Directive& s) {
    detail::FormatValue(out, *static_cast<const T*>(v), s);
  }

  const void* value_;
  void (*format_)(std::string&, const void*, const Directive&);
  bool isString_;
};

using Args = std::span<const Arg>;

// The values in their default forms, a blank between two neighbours only
// when neither of them is a string.
std::string Sprint(Args args);
// The values with a blank between every two, and a final newline.
std::string Sprintln(Args args);
std::string Sprintf(std::string_view format, Args args);

template <class... A>
std::string Sprint(const A&... values) {
  const std::array<Arg, sizeof...(A)> args{Arg(values)...};
  return Sprint(Args(args));
}

template <class... A>
std::string Sprintf(std::string_view format, const A&... values) {
  const std::array<Arg, sizeof...(A)> args{Arg(values)...};
  return Sprintf(format, Args(args));
}

}  // namespace morva::xlog
