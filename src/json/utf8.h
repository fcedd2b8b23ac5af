// UTF-8 sequences as the reader checks them and the writer replaces them.
#pragma once

#include <cstddef>

namespace morva::json {

// The length a sequence led by byte c has, or 0 for a byte that leads none
// (a continuation byte, C0, C1, F5 and above).
inline size_t Utf8LeadLength(unsigned char c) {
  if (c >= 0xF5) return 0;
  return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
}

// Length of the UTF-8 sequence at p, or 0 when it is not one whole before
// end: overlong forms, surrogates and code points above U+10FFFF are not.
size_t Utf8Length(const char* p, const char* end);

}  // namespace morva::json
