#include "json/quote.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/compiler.h"
#include "json/utf8.h"

namespace morva::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// How an ASCII byte is written inside a string: its escape, or nothing
// for a byte written as it is. Escapes are stored six bytes at a time, the
// room one byte is given.
struct AsciiEscape {
  char text[6] = {};
  uint8_t size = 0;
};

constexpr std::array<AsciiEscape, 128> MakeAsciiEscapes() {
  std::array<AsciiEscape, 128> table{};
  auto set = [&](unsigned char c, std::string_view text) {
    AsciiEscape& e = table[c];
    e = {};
    for (char t : text) e.text[e.size++] = t;
  };
  auto setUnicode = [&](unsigned char c) {
    const char text[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    set(c, {text, sizeof text});
  };
  for (unsigned char c = 0; c < 0x20; ++c) setUnicode(c);
  set('\n', "\\n");
  set('\r', "\\r");
  set('\t', "\\t");
  set('"', "\\\"");
  set('\\', "\\\\");
  // Kept out of the text so that it can sit inside HTML.
  setUnicode('<');
  setUnicode('>');
  setUnicode('&');
  return table;
}

constexpr std::array<AsciiEscape, 128> kAsciiEscapes = MakeAsciiEscapes();

uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

#if defined(__SSE2__)

void Store8(char* dst, uint64_t word) {
  std::memcpy(dst, &word, 8);
}

__m128i Load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit k set when byte k of the sixteen ends a run of bytes written as
// they are: an ASCII byte with an escape, or any byte from 0x80 on, whose
// character is checked on its own.
unsigned RunEnds(__m128i bytes) {
  // Taken as signed, the control bytes and those from 0x80 on are exactly
  // the ones below 0x20.
  __m128i hits = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
  for (char c : {'"', '\\', '<', '>', '&'}) {
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// The count (1 to 7) bytes at p as the low bytes of a word, read without
// going past them; the bytes above are zero.
uint64_t LoadShort(const char* p, size_t count) {
  if (count >= 4) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + count - 4, 4);
    return low | (uint64_t{high} << (8 * (count - 4)));  // where they overlap, the same bytes
  }
  return uint64_t{static_cast<unsigned char>(p[0])} |
         uint64_t{static_cast<unsigned char>(p[count / 2])} << (8 * (count / 2)) |
         uint64_t{static_cast<unsigned char>(p[count - 1])} << (8 * (count - 1));
}

// Copies the bytes from p on that need no escape to dst, moving dst past
// them, and returns the first byte that ends the run (or end). Blocks are
// stored whole, before they are known to be plain: the room allows it.
MORVA_ALWAYS_INLINE const char* CopyRun(const char* p, const char* end, const char* begin,
                                        char*& dst) {
  for (; end - p >= 16; p += 16, dst += 16) {
    const __m128i bytes = Load16(p);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
    if (unsigned hits = RunEnds(bytes)) {
      const int k = std::countr_zero(hits);
      dst += k;
      return p + k;
    }
  }
  const auto rest = static_cast<unsigned>(end - p);
  if (rest == 0) return end;
  unsigned hits;
  if (rest >= 8) {
    const uint64_t low = Load8(p), high = Load8(end - 8);
    Store8(dst, low);
    Store8(dst + rest - 8, high);
    if (end - begin >= 16) {
      hits = RunEnds(Load16(end - 16)) >> (16 - rest);  // the bytes before p were seen
    } else {
      // Byte k of the high half is byte rest - 8 + k; where the halves
      // overlap they flag the same bytes.
      const unsigned both =
          RunEnds(_mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low)));
      hits = (both & 0xFF) | ((both >> 8) << (rest - 8));
    }
  } else {
    const uint64_t word =
        end - begin >= 8 ? Load8(end - 8) >> (8 * (8 - rest)) : LoadShort(p, rest);
    Store8(dst, word);
    hits = RunEnds(_mm_set_epi64x(0, static_cast<int64_t>(word))) & ((1u << rest) - 1);
  }
  const unsigned k = hits != 0 ? std::countr_zero(hits) : rest;
  dst += k;
  return p + k;
}

#else

constexpr uint64_t kOnes = 0x0101010101010101u;

constexpr bool EndsRun(unsigned char c) {
  return c >= 0x80 || kAsciiEscapes[c].size != 0;
}

// The same over eight bytes, one flag in the high bit of each byte. Bytes
// above a flagged one may be flagged wrongly; the lowest flag is right.
uint64_t RunEnds(uint64_t word) {
  constexpr uint64_t kHigh = kOnes * 0x80;
  auto below = [](uint64_t x, unsigned char n) { return (x - kOnes * n) & ~x & kHigh; };
  uint64_t hits = (word & kHigh) | below(word, 0x20);
  for (unsigned char c : {'"', '\\', '<', '>', '&'}) hits |= below(word ^ (kOnes * c), 1);
  return hits;
}

const char* FindRunEnd(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      if (uint64_t hits = RunEnds(Load8(p))) return p + std::countr_zero(hits) / 8;
    }
  }
  while (p != end && !EndsRun(static_cast<unsigned char>(*p))) ++p;
  return p;
}

const char* CopyRun(const char* p, const char* end, const char*, char*& dst) {
  const char* stop = FindRunEnd(p, end);
  std::memcpy(dst, p, stop - p);
  dst += stop - p;
  return stop;
}

#endif

char* WriteUnicodeEscape(char* dst, unsigned code) {
  const char text[] = {'\\',
                       'u',
                       kHex[(code >> 12) & 0xF],
                       kHex[(code >> 8) & 0xF],
                       kHex[(code >> 4) & 0xF],
                       kHex[code & 0xF]};
  std::memcpy(dst, text, sizeof text);
  return dst + sizeof text;
}

// U+2028 and U+2029 break JavaScript string literals.
bool IsLineOrParagraphSeparator(const char* p, size_t len) {
  return len == 3 && static_cast<unsigned char>(p[0]) == 0xE2 &&
         static_cast<unsigned char>(p[1]) == 0x80 &&
         (static_cast<unsigned char>(p[2]) & 0xFE) == 0xA8;
}

}  // namespace

// Runs of bytes that need no escape are copied whole; only the bytes that
// end them are looked at one by one.
char* WriteEscaped(char* dst, std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = CopyRun(begin, end, begin, dst); p != end; p = CopyRun(p, end, begin, dst)) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      std::memcpy(dst, kAsciiEscapes[c].text, sizeof kAsciiEscapes[c].text);
      dst += kAsciiEscapes[c].size;
      ++p;
      continue;
    }
    const size_t len = Utf8Length(p, end);
    if (len == 0) {
      dst = WriteUnicodeEscape(dst, 0xFFFD);
      ++p;
    } else if (IsLineOrParagraphSeparator(p, len)) {
      dst = WriteUnicodeEscape(dst, 0x2028u | (static_cast<unsigned char>(p[2]) & 1u));
      p += len;
    } else {
      std::memcpy(dst, p, len);
      dst += len;
      p += len;
    }
  }
  return dst;
}

// What becomes of a byte depends on the (at most three) continuation bytes
// after it, so a piece never ends before one; four in a row cannot all
// belong to one character.
size_t PieceEnd(std::string_view text, size_t most) {
  if (text.size() <= most) return text.size();
  auto continues = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  size_t end = most;
  while (end + 3 > most && continues(end)) --end;
  return continues(end) ? most : end;
}

}  // namespace morva::json
