#include "json_string.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace morva::zarnlocal {

namespace {

// Copies the plain bytes s starts with to p and returns their count. Where
// the processor can, 16 at a time, each block stored before it is checked
// (the room of a string is six times its length); a byte is a control when
// it is the smaller of itself and 0x1f.
size_t CopyPlain(char* p, std::string_view s) {
  size_t i = 0;
#ifdef __SSE2__
  if (s.size() >= 16) {
    const __m128i controls = _mm_set1_epi8(0x1f), quote = _mm_set1_epi8('"'),
                  backslash = _mm_set1_epi8('\\'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                  amp = _mm_set1_epi8('&');
    // The last block overlaps the one before, whose bytes were plain.
    const size_t last = s.size() - 16;
    while (true) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), x);
      __m128i hit = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, controls), x), _mm_cmpeq_epi8(x, quote)),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, backslash), _mm_cmpeq_epi8(x, lt)),
                       _mm_or_si128(_mm_cmpeq_epi8(x, gt), _mm_cmpeq_epi8(x, amp))));
      if (auto hits = static_cast<unsigned>(_mm_movemask_epi8(hit))) {
        return i + static_cast<size_t>(__builtin_ctz(hits));
      }
      if (i == last) return s.size();
      i = std::min(i + 16, last);
    }
  }
#endif
  for (; i < s.size() && kJsonPlain[static_cast<unsigned char>(s[i])]; ++i) p[i] = s[i];
  return i;
}

char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

}  // namespace

// A million records make this the hot loop of a log answer.
char* PutJsonString(char* p, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  *p++ = '"';
  size_t i = 0;
  while (true) {
    size_t run = CopyPlain(p, s.substr(i));
    p += run;
    i += run;
    if (i == s.size()) break;
    auto ch = static_cast<unsigned char>(s[i++]);
    switch (ch) {
      case '"':
        p = Put(p, "\\\"");
        break;
      case '\\':
        p = Put(p, "\\\\");
        break;
      case '\n':
        p = Put(p, "\\n");
        break;
      case '\r':
        p = Put(p, "\\r");
        break;
      case '\t':
        p = Put(p, "\\t");
        break;
      default:
        p = Put(p, "\\u00");
        *p++ = kHex[ch >> 4];
        *p++ = kHex[ch & 15];
    }
  }
  *p++ = '"';
  return p;
}

}  // namespace morva::zarnlocal
