#include "json/unescape.h"

#include <cstring>

#include "base/unicode.h"
#include "json/utf8.h"

namespace morva::json {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits after "\u" at text[i], or -1.
long Hex4(std::string_view text, size_t i) {
  if (i + 4 > text.size()) return -1;
  long v = 0;
  for (size_t k = i; k < i + 4; ++k) {
    int h = HexValue(text[k]);
    if (h < 0) return -1;
    v = v << 4 | h;
  }
  return v;
}

// Where unescaped text goes: the end of a string of its own, or the same
// bytes it is read from, which it never outgrows (each escape is longer
// than what it stands for), so nothing is written ahead of what is read.
struct ToString {
  std::string& out;
  void append(std::string_view text) { out.append(text); }
  void put(char c) { out += c; }
  void rune(char32_t r) { AppendRune(out, r); }
};
struct InPlace {
  char* at;
  void append(std::string_view text) {
    if (at != text.data()) std::memmove(at, text.data(), text.size());
    at += text.size();
  }
  void put(char c) { *at++ = c; }
  void rune(char32_t r) {
    std::string bytes;  // at most four: no allocation
    AppendRune(bytes, r);
    append(bytes);
  }
};

// Decodes the \u escape at text[i] (i at the 'u'); advances i past it.
template <class Out>
bool UnicodeEscape(std::string_view text, size_t& i, Out& out) {
  long cp = Hex4(text, i + 1);
  if (cp < 0) return false;
  i += 5;
  if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u') {
    long low = Hex4(text, i + 2);
    if (low >= 0xDC00 && low < 0xE000) {
      out.rune(static_cast<char32_t>(0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)));
      i += 6;
      return true;
    }
  }
  out.rune(static_cast<char32_t>(cp));  // a lone surrogate becomes U+FFFD
  return true;
}

template <class Out>
bool UnescapeTo(std::string_view text, Out& out) {
  for (size_t i = 0; i < text.size();) {
    size_t slash = text.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, slash - i));
    i = slash + 1;
    if (i >= text.size()) return false;
    char c = text[i];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out.put(c);
        break;
      case 'b':
        out.put('\b');
        break;
      case 'f':
        out.put('\f');
        break;
      case 'n':
        out.put('\n');
        break;
      case 'r':
        out.put('\r');
        break;
      case 't':
        out.put('\t');
        break;
      case 'u':
        if (!UnicodeEscape(text, i, out)) return false;
        continue;
      default:
        return false;
    }
    ++i;
  }
  return true;
}

}  // namespace

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  ToString to{out};
  return UnescapeTo(text, to);
}

size_t UnescapeInPlace(char* text, size_t size) {
  InPlace to{text};
  if (!UnescapeTo(std::string_view(text, size), to)) return std::string_view::npos;
  return static_cast<size_t>(to.at - text);
}

// Escapes only ever yield whole characters, so the bytes that begin none
// are the same before and after they are resolved.
bool Unescape(std::string_view text, bool invalid, std::string& out) {
  if (!Unescape(text, out)) return false;
  if (invalid) MendUtf8(out);
  return true;
}

}  // namespace morva::json
