// The line-writing operations shared by the library's loggers and the
// request Logger: Print, Debug, Info, Warn, Error, Fatal, Panic and the
// stack dumps. Each takes the caller's source location as a defaulted part
// of its first argument, so the written location is the caller's.
#pragma once

#include <array>
#include <concepts>
#include <string>
#include <string_view>

#include "base/source_location.h"
#include "xlog/format.h"

namespace morva::xlog {

enum Level : int { kDebug = 0, kInfo = 1, kWarn = 2, kError = 3, kPanic = 4, kFatal = 5 };
inline constexpr int kLevelCount = 6;

// A printf-style format together with the place it was written.
struct FormatLoc {
  template <class S>
  requires std::convertible_to<const S&, std::string_view> FormatLoc(
      const S& f,  // NOLINT: implicit by design
      SourceLocation l = SourceLocation::current())
      : format(f), loc(l) {}
  std::string_view format;
  SourceLocation loc;
};

// The first value of a print-style call together with the place it was
// written.
struct ValueLoc {
  template <class T>
  ValueLoc(const T& v,  // NOLINT: implicit by design
           SourceLocation l = SourceLocation::current())
      : value(v), loc(l) {}
  Arg value;
  SourceLocation loc;
};

namespace detail {

// Exits with status 1 once a fatal line is written.
[[noreturn]] void ExitFatal();
// The program uses no exceptions, so a panic line ends the process with an
// abort instead of unwinding; the line is written first.
[[noreturn]] void AbortPanic();
// The calling thread's stack, cut at 1 MiB.
std::string StackDump();

template <class... A>
std::string Together(const Arg& first, const A&... rest) {
  const std::array<Arg, 1 + sizeof...(A)> args{first, Arg(rest)...};
  return Sprint(Args(args));
}

template <class... A>
std::string Spaced(const Arg& first, const A&... rest) {
  const std::array<Arg, 1 + sizeof...(A)> args{first, Arg(rest)...};
  return Sprintln(Args(args));
}

template <class... A>
std::string Formatted(std::string_view f, const A&... values) {
  const std::array<Arg, sizeof...(A)> args{Arg(values)...};
  return Sprintf(f, Args(args));
}

}  // namespace detail

// Self provides Error WriteLine(Level, const SourceLocation&,
// std::string_view) and int LineLevel() const (the output level).
template <class Self>
class LineOps {
 public:
  template <class... A>
  void Print(ValueLoc first, const A&... rest) {
    if (Wants(kInfo)) Write(kInfo, first.loc, detail::Together(first.value, rest...));
  }
  template <class... A>
  void Printf(FormatLoc f, const A&... values) {
    if (Wants(kInfo)) Write(kInfo, f.loc, detail::Formatted(f.format, values...));
  }
  template <class... A>
  void Println(ValueLoc first, const A&... rest) {
    if (Wants(kInfo)) Write(kInfo, first.loc, detail::Spaced(first.value, rest...));
  }

  template <class... A>
  void Debug(ValueLoc first, const A&... rest) {
    if (Wants(kDebug)) Write(kDebug, first.loc, detail::Spaced(first.value, rest...));
  }
  template <class... A>
  void Debugf(FormatLoc f, const A&... values) {
    if (Wants(kDebug)) Write(kDebug, f.loc, detail::Formatted(f.format, values...));
  }
  template <class... A>
  void Info(ValueLoc first, const A&... rest) {
    if (Wants(kInfo)) Write(kInfo, first.loc, detail::Spaced(first.value, rest...));
  }
  template <class... A>
  void Infof(FormatLoc f, const A&... values) {
    if (Wants(kInfo)) Write(kInfo, f.loc, detail::Formatted(f.format, values...));
  }
  template <class... A>
  void Warn(ValueLoc first, const A&... rest) {
    if (Wants(kWarn)) Write(kWarn, first.loc, detail::Spaced(first.value, rest...));
  }
  template <class... A>
  void Warnf(FormatLoc f, const A&... values) {
    if (Wants(kWarn)) Write(kWarn, f.loc, detail::Formatted(f.format, values...));
  }
  template <class... A>
  void Error(ValueLoc first, const A&... rest) {
    if (Wants(kError)) Write(kError, first.loc, detail::Spaced(first.value, rest...));
  }
  template <class... A>
  void Errorf(FormatLoc f, const A&... values) {
    if (Wants(kError)) Write(kError, f.loc, detail::Formatted(f.format, values...));
  }

  template <class... A>
  [[noreturn]] void Fatal(ValueLoc first, const A&... rest) {
    FatalLine(first.loc, detail::Together(first.value, rest...));
  }
  template <class... A>
  [[noreturn]] void Fatalf(FormatLoc f, const A&... values) {
    FatalLine(f.loc, detail::Formatted(f.format, values...));
  }
  template <class... A>
  [[noreturn]] void Fatalln(ValueLoc first, const A&... rest) {
    FatalLine(first.loc, detail::Spaced(first.value, rest...));
  }
  template <class... A>
  [[noreturn]] void Panic(ValueLoc first, const A&... rest) {
    PanicLine(first.loc, detail::Together(first.value, rest...));
  }
  template <class... A>
  [[noreturn]] void Panicf(FormatLoc f, const A&... values) {
    PanicLine(f.loc, detail::Formatted(f.format, values...));
  }
  template <class... A>
  [[noreturn]] void Panicln(ValueLoc first, const A&... rest) {
    PanicLine(first.loc, detail::Spaced(first.value, rest...));
  }

  // Only the calling thread's stack can be captured portably, so Stack
  // dumps the same as SingleStack.
  template <class... A>
  void Stack(ValueLoc first, const A&... rest) {
    SingleStack(first, rest...);
  }
  template <class... A>
  void SingleStack(ValueLoc first, const A&... rest) {
    SingleStackAt(first.loc, detail::Together(first.value, rest...));
  }

 private:
  bool Wants(Level level) const { return level >= self().LineLevel(); }
  void Write(Level level, const SourceLocation& loc, const std::string& text) {
    (void)self().WriteLine(level, loc, text);
  }
  [[noreturn]] void FatalLine(const SourceLocation& loc, const std::string& text) {
    Write(kFatal, loc, text);
    detail::ExitFatal();
  }
  [[noreturn]] void PanicLine(const SourceLocation& loc, const std::string& text) {
    Write(kPanic, loc, text);
    detail::AbortPanic();
  }
  void SingleStackAt(const SourceLocation& loc, std::string text) {
    if (!Wants(kError)) return;
    text += '\n';
    text += detail::StackDump();
    text += '\n';
    Write(kError, loc, text);
  }
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
};

}  // namespace morva::xlog
