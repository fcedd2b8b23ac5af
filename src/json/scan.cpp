#include "json/scan.h"

#include <cstdio>

#include "json/utf8.h"

namespace morva::json::scan {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A byte a string cannot pass over without a closer look: its closing
// quote, a backslash, a control byte or a byte of a multi-byte character.
bool IsSpecial(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u >= 0x80 || c == '"' || c == '\\';
}

// Strings are mostly plain ASCII with a few dozen bytes between quotes, so
// the first special byte is looked for sixteen bytes at a time.
const char* FindSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(' ');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed bytes, those below ' ' are the control bytes and
    // every byte from 0x80 up.
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, slash)),
                     _mm_cmplt_epi8(bytes, space));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
  }
#endif
  while (p != end && !IsSpecial(*p)) ++p;
  return p;
}

// Moves p, at a backslash, past the escape it starts; p stays at the
// backslash when the text ends inside the escape.
Fault Escape(const char*& p, const char* end) {
  if (end - p < 2) return Fault::kEnd;
  switch (p[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      p += 2;
      return Fault::kNone;
    case 'u':
      for (int k = 2; k < 6; ++k) {
        if (p + k == end) return Fault::kEnd;  // p is left at the backslash
        if (!IsHex(p[k])) {
          p += k;
          return Fault::kEscape;
        }
      }
      p += 6;
      return Fault::kNone;
    default:
      ++p;
      return Fault::kEscape;
  }
}

bool IsNumberByte(char c) {
  return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool ValidNumber(const char* p, const char* end) {
  auto digits = [&] {
    const char* begin = p;
    while (p != end && IsDigit(*p)) ++p;
    return p != begin;
  };
  if (p != end && *p == '-') ++p;
  if (p != end && *p == '0') {
    ++p;
  } else if (!digits()) {
    return false;
  }
  if (p != end && *p == '.' && (++p, !digits())) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (!digits()) return false;
  }
  return p == end;
}

StringEnd ScanString(const char* p, const char* end) {
  bool escaped = false;
  bool invalid = false;
  for (;;) {
    p = FindSpecial(p, end);
    if (p == end) return {p, Fault::kEnd, escaped, invalid};
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return {p + 1, Fault::kNone, escaped, invalid};
    if (c == '\\') {
      escaped = true;
      if (Fault fault = Escape(p, end); fault != Fault::kNone) return {p, fault, escaped, invalid};
      continue;
    }
    if (c < 0x20) return {p, Fault::kControl, escaped, invalid};
    // A byte that begins no character is taken as it stands, to be read
    // as U+FFFD; one that may begin a character the text cuts is looked
    // at again once more has arrived.
    const size_t len = Utf8Sequence(p, end);
    if (len == kUtf8Cut) return {p, Fault::kEnd, escaped, invalid};
    if (len == 0) {
      invalid = true;
      ++p;
      continue;
    }
    p += len;
  }
}

const char* NumberEnd(const char* p, const char* end) {
  while (p != end && IsNumberByte(*p)) ++p;
  return p;
}

TokenEnd Literal(const char* p, const char* end, std::string_view word) {
  for (size_t i = 0; i < word.size(); ++i) {
    if (p + i == end) return {end, Fault::kEnd};
    if (p[i] != word[i]) return {p + i, Fault::kLiteral};
  }
  return {p + word.size(), Fault::kNone};
}

std::string Quoted(char c) {
  if (c == '\'') return R"('\'')";
  if (c >= 0x20 && c < 0x7F) return std::string{'\'', c, '\''};
  char text[8];
  std::snprintf(text, sizeof text, "'\\x%02x'", static_cast<unsigned char>(c));
  return text;
}

}  // namespace morva::json::scan
