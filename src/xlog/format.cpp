#include "xlog/format.h"

#include <charconv>
#include <cstdio>

#include "base/go_text.h"

namespace morva::xlog {
namespace detail {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

void AppendHex(std::string& out, uint64_t v, bool upper) {
  const char* digits = upper ? kUpperHex : kLowerHex;
  char buf[16];
  int n = 0;
  do {
    buf[n++] = digits[v & 15];
    v >>= 4;
  } while (v != 0);
  while (n > 0) out += buf[--n];
}

void AppendUnsigned(std::string& out, uint64_t v, const Directive& s) {
  if (s.verb == 'x' || s.verb == 'X') {
    if (s.sharp) out += s.verb == 'x' ? "0x" : "0X";
    AppendHex(out, v, s.verb == 'X');
    return;
  }
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void Pad(std::string& out, size_t start, const Directive& s, bool numeric) {
  size_t len = out.size() - start;
  if (s.width < 0 || len >= static_cast<size_t>(s.width)) return;
  size_t fill = static_cast<size_t>(s.width) - len;
  if (s.minus) {
    out.append(fill, ' ');
  } else if (s.zero && numeric) {
    // Zeros go after a sign.
    size_t at = start;
    if (at < out.size() && (out[at] == '-' || out[at] == '+' || out[at] == ' ')) ++at;
    out.insert(at, fill, '0');
  } else {
    out.insert(start, fill, ' ');
  }
}

void FormatBool(std::string& out, bool v, const Directive& s) {
  size_t start = out.size();
  out += v ? "true" : "false";
  Pad(out, start, s, false);
}

void FormatInt(std::string& out, int64_t v, const Directive& s) {
  if (s.verb == 'c' || s.verb == 'q') {
    FormatUint(out, static_cast<uint64_t>(v), s);
    return;
  }
  size_t start = out.size();
  // The magnitude of INT64_MIN does not fit an int64_t.
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (v < 0) {
    out += '-';
  } else if (s.plus) {
    out += '+';
  } else if (s.space) {
    out += ' ';
  }
  AppendUnsigned(out, mag, s);
  Pad(out, start, s, true);
}

void FormatUint(std::string& out, uint64_t v, const Directive& s) {
  size_t start = out.size();
  if (s.verb == 'c' || s.verb == 'q') {
    std::string ch(1, static_cast<char>(v & 0xff));
    if (s.verb == 'c') {
      out += ch;
    } else {
      out += '\'';
      out += ch == "'" ? "\\'" : ch;
      out += '\'';
    }
    Pad(out, start, s, false);
    return;
  }
  if (s.plus) out += '+';
  AppendUnsigned(out, v, s);
  Pad(out, start, s, true);
}

void FormatFloat(std::string& out, double v, const Directive& s) {
  size_t start = out.size();
  char verb = s.verb;
  bool printfForm = std::string_view("feEgG").find(verb) != std::string_view::npos || s.prec >= 0;
  if (printfForm) {
    if (std::string_view("feEgG").find(verb) == std::string_view::npos) verb = 'g';
    std::string fmt = s.plus ? "%+.*" : "%.*";
    fmt += verb;
    int prec = s.prec >= 0 ? s.prec : 6;
    int n = std::snprintf(nullptr, 0, fmt.c_str(), prec, v);
    if (n > 0) {
      out.resize(start + static_cast<size_t>(n) + 1);
      std::snprintf(out.data() + start, static_cast<size_t>(n) + 1, fmt.c_str(), prec, v);
      out.resize(start + static_cast<size_t>(n));
    }
  } else {
    if (s.plus && v >= 0) out += '+';
    out += FormatFloatV(v);
  }
  Pad(out, start, s, true);
}

void FormatString(std::string& out, std::string_view v, const Directive& s) {
  size_t start = out.size();
  if (s.prec >= 0 && v.size() > static_cast<size_t>(s.prec)) v = v.substr(0, s.prec);
  if (s.verb == 'q') {
    AppendQuote(out, v);
  } else if (s.verb == 'x' || s.verb == 'X') {
    const char* digits = s.verb == 'X' ? kUpperHex : kLowerHex;
    for (unsigned char c : v) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  } else {
    out += v;
  }
  Pad(out, start, s, false);
}

void FormatPointer(std::string& out, const void* p, const Directive& s) {
  size_t start = out.size();
  if (p == nullptr) {
    out += "<nil>";
  } else {
    out += "0x";
    AppendHex(out, reinterpret_cast<uintptr_t>(p), false);
  }
  Pad(out, start, s, false);
}

}  // namespace detail

namespace {

// Reads flags, width and precision after a "%"; i is left on the verb.
Directive ParseDirective(std::string_view f, size_t& i) {
  Directive s;
  for (; i < f.size(); ++i) {
    char c = f[i];
    if (c == '-') {
      s.minus = true;
    } else if (c == '+') {
      s.plus = true;
    } else if (c == '0') {
      s.zero = true;
    } else if (c == ' ') {
      s.space = true;
    } else if (c == '#') {
      s.sharp = true;
    } else {
      break;
    }
  }
  auto number = [&](int& into) {
    if (i >= f.size() || f[i] < '0' || f[i] > '9') return;
    into = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9' && into < 100000) {
      into = into * 10 + (f[i++] - '0');
    }
  };
  number(s.width);
  if (i < f.size() && f[i] == '.') {
    ++i;
    s.prec = 0;
    number(s.prec);
  }
  return s;
}

bool KnownVerb(char c) {
  return std::string_view("vsdqxXfeEgGtc").find(c) != std::string_view::npos;
}

}  // namespace

std::string Sprint(Args args) {
  std::string out;
  const Directive plain;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0 && !args[i - 1].IsString() && !args[i].IsString()) out += ' ';
    args[i].AppendTo(out, plain);
  }
  return out;
}

std::string Sprintln(Args args) {
  std::string out;
  const Directive plain;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    args[i].AppendTo(out, plain);
  }
  out += '\n';
  return out;
}

std::string Sprintf(std::string_view format, Args args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    ++i;
    Directive s = ParseDirective(format, i);
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    s.verb = format[i];
    if (s.verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += s.verb;
      out += "(MISSING)";
      continue;
    }
    if (!KnownVerb(s.verb)) {
      out += "%!";
      out += s.verb;
      out += '(';
      args[next++].AppendTo(out, Directive{});
      out += ')';
      continue;
    }
    args[next++].AppendTo(out, s);
  }
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      args[k].AppendTo(out, Directive{});
    }
    out += ')';
  }
  return out;
}

}  // namespace morva::xlog
