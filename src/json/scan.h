// The lexical layer of the reader: blanks, strings, numbers and literals
// recognised straight from the text, each checked as it is passed over.
// Every function looks at [p, end) only and never past end.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/compiler.h"

namespace morva::json::scan {

// Why a token could not be read; kNone when it could.
enum class Fault : unsigned char {
  kNone,
  kEnd,      // the text ended inside the token
  kControl,  // a raw control byte inside a string
  kEscape,   // an unknown escape or bad hex digits after \u
  kNumber,   // a number outside the JSON grammar
  kLiteral,  // true, false or null misspelt
};

inline bool IsBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline const char* SkipBlanks(const char* p, const char* end) {
  while (p != end && IsBlank(*p)) ++p;
  return p;
}

struct StringEnd {
  // One past the closing quote; at the fault otherwise, and for kEnd where
  // scanning can go on once more text has arrived (an escape or character
  // cut short by the end is read again whole).
  const char* next;
  Fault fault;
  bool escaped;  // the inside holds backslash escapes
  bool invalid;  // the inside holds bytes that are not UTF-8
};

// Reads the string whose inside starts at p (just past its opening quote,
// or where an earlier call stopped at the end).
StringEnd ScanString(const char* p, const char* end);

// The same, with the commonest case done in place: a short plain string
// (most keys and many values) ends within the next sixteen bytes.
MORVA_ALWAYS_INLINE StringEnd String(const char* p, const char* end) {
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i quote = _mm_set1_epi8('"');
    // Compared as signed bytes, those below ' ' are the control bytes and
    // every byte from 0x80 up.
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
        _mm_cmplt_epi8(bytes, _mm_set1_epi8(' ')));
    const int mask = _mm_movemask_epi8(hits);
    const int quotes = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote));
    const int first = mask & -mask;
    if ((quotes & first) != 0) {  // the first special byte is the closing quote
      return {p + std::countr_zero(static_cast<unsigned>(mask)) + 1, Fault::kNone, false, false};
    }
    if (mask == 0) return ScanString(p + 16, end);  // these sixteen are plain
  }
#endif
  return ScanString(p, end);
}

// One past the run of bytes that may belong to a number, from p.
const char* NumberEnd(const char* p, const char* end);

// Whether [p, end) is a number of the JSON grammar.
bool ValidNumber(const char* p, const char* end);

struct TokenEnd {
  const char* next;  // one past the token, or where the fault is
  Fault fault;
};

// The literal starting at p, expected to be word ("true", "false" or "null").
TokenEnd Literal(const char* p, const char* end, std::string_view word);

// A character as error texts quote it: 'x', or '\x01' for bytes that do not
// print.
std::string Quoted(char c);

}  // namespace morva::json::scan
