// UTF-8 sequences as the reader checks and mends them and the writer
// replaces them.
#pragma once

#include <cstddef>
#include <string>

namespace morva::json {

// The length a sequence led by byte c has, or 0 for a byte that leads none
// (a continuation byte, C0, C1, F5 and above).
inline size_t Utf8LeadLength(unsigned char c) {
  if (c >= 0xF5) return 0;
  return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
}

// What Utf8Sequence gives for a sequence that end cuts short while every
// byte before end still fits it.
inline constexpr size_t kUtf8Cut = static_cast<size_t>(-1);

// Length of the UTF-8 sequence at p (before end); 0 when the bytes there
// are none (overlong forms, surrogates and code points above U+10FFFF are
// not), kUtf8Cut when end comes before a sequence could be whole.
size_t Utf8Sequence(const char* p, const char* end);

// Length of the UTF-8 sequence at p, or 0 when it is not one whole before
// end.
inline size_t Utf8Length(const char* p, const char* end) {
  const size_t n = Utf8Sequence(p, end);
  return n == kUtf8Cut ? 0 : n;
}

// Replaces each byte of text that does not begin a whole UTF-8 sequence by
// U+FFFD, as Go's decoding does: a sequence cut short or broken becomes one
// U+FFFD per byte.
void MendUtf8(std::string& text);

}  // namespace morva::json
