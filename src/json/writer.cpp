#include "json/writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace morva::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// How an ASCII byte is written inside a string: its escape, or nothing
// for a byte written as it is.
struct AsciiEscape {
  char text[7] = {};
  uint8_t size = 0;
};

constexpr std::array<AsciiEscape, 128> MakeAsciiEscapes() {
  std::array<AsciiEscape, 128> table{};
  auto set = [&](unsigned char c, const char* text) {
    AsciiEscape& e = table[c];
    e = {};
    while (text[e.size] != 0) {
      e.text[e.size] = text[e.size];
      ++e.size;
    }
  };
  auto setUnicode = [&](unsigned char c) {
    const char text[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF], 0};
    set(c, text);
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

// A byte that ends a run of bytes copied as they are: an ASCII byte with
// an escape, or any byte of a multi-byte character, which is checked on
// its own.
constexpr bool EndsRun(unsigned char c) {
  return c >= 0x80 || kAsciiEscapes[c].size != 0;
}

#if defined(__SSE2__)
// Bit k set when byte k of the sixteen at p ends a run.
unsigned RunEnds16(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Taken as signed, the control bytes and those from 0x80 on are exactly
  // the ones below 0x20.
  __m128i hits = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
  for (char c : {'"', '\\', '<', '>', '&'}) {
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// The same over eight bytes, one flag in the high bit of each byte. Bytes
// above a flagged one may be flagged wrongly; the lowest flag is right.
uint64_t RunEnds8(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  uint64_t word;
  std::memcpy(&word, p, 8);
  auto below = [&](uint64_t x, unsigned char n) { return (x - kOnes * n) & ~x & kHigh; };
  uint64_t hits = (word & kHigh) | below(word, 0x20);
  for (unsigned char c : {'"', '\\', '<', '>', '&'}) hits |= below(word ^ (kOnes * c), 1);
  return hits;
}

// Offset of the first byte from `from` on that ends a run, or the size of
// text. Texts are mostly plain, so this looks at sixteen (or eight) bytes
// at a time.
size_t FindRunEnd(std::string_view text, size_t from) {
  const char* const begin = text.data();
  const char* p = begin + from;
  const char* const end = begin + text.size();
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    if (unsigned hits = RunEnds16(p)) return (p - begin) + std::countr_zero(hits);
  }
  // The last bytes as the tail of a block that ends with the text, when the
  // text is long enough: the bytes before them were seen already.
  if (p != end && text.size() >= 16) {
    const auto seen = static_cast<unsigned>(16 - (end - p));
    if (unsigned hits = RunEnds16(end - 16) >> seen) return (p - begin) + std::countr_zero(hits);
    return text.size();
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      if (uint64_t hits = RunEnds8(p)) return (p - begin) + std::countr_zero(hits) / 8;
    }
  }
  while (p != end && !EndsRun(static_cast<unsigned char>(*p))) ++p;
  return p - begin;
}

void AppendUnicodeEscape(std::string& out, unsigned code) {
  const char text[] = {'\\',
                       'u',
                       kHex[(code >> 12) & 0xF],
                       kHex[(code >> 8) & 0xF],
                       kHex[(code >> 4) & 0xF],
                       kHex[code & 0xF]};
  out.append(text, sizeof text);
}

// Length of the valid UTF-8 sequence at text[i], or 0 when it is invalid.
size_t ValidUtf8Length(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (c >= 0xF5 || len == 0 || i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  unsigned char c1 = byte(i + 1);
  if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
  if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
  if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
  if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
  return len;
}

// U+2028 and U+2029 break JavaScript string literals.
bool IsLineOrParagraphSeparator(std::string_view text, size_t i, size_t len) {
  return len == 3 && static_cast<unsigned char>(text[i]) == 0xE2 &&
         static_cast<unsigned char>(text[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
}

}  // namespace

// Runs of bytes that need no escape are copied whole; only the bytes that
// end them are looked at one by one.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  size_t run = 0;  // the first byte not yet written
  for (size_t i = FindRunEnd(text, 0); i < text.size(); i = FindRunEnd(text, i)) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.append(text.data() + run, i - run);
      out.append(kAsciiEscapes[c].text, kAsciiEscapes[c].size);
      run = ++i;
      continue;
    }
    const size_t len = ValidUtf8Length(text, i);
    if (len == 0) {
      out.append(text.data() + run, i - run);
      out += "\\ufffd";
      run = ++i;
    } else if (IsLineOrParagraphSeparator(text, i, len)) {
      out.append(text.data() + run, i - run);
      AppendUnicodeEscape(out, 0x2028u | (static_cast<unsigned char>(text[i + 2]) & 1u));
      run = i += len;
    } else {
      i += len;  // a valid character stays in the run
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void Writer::Clear() {
  out_.clear();
  depth_ = 0;
  nonEmpty_ = false;
  afterKey_ = false;
}

void Writer::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (nonEmpty_) out_ += ',';
  nonEmpty_ = depth_ > 0;
}

Writer& Writer::BeginObject() {
  return Open('{');
}
Writer& Writer::EndObject() {
  return Close('}');
}
Writer& Writer::BeginArray() {
  return Open('[');
}
Writer& Writer::EndArray() {
  return Close(']');
}

Writer& Writer::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  ++depth_;
  nonEmpty_ = false;
  return *this;
}

// The enclosing container, if any, holds the one just closed.
Writer& Writer::Close(char bracket) {
  out_ += bracket;
  --depth_;
  nonEmpty_ = depth_ > 0;
  return *this;
}

Writer& Writer::Key(std::string_view name) {
  BeforeValue();
  AppendQuoted(out_, name);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

Writer& Writer::String(std::string_view text) {
  BeforeValue();
  AppendQuoted(out_, text);
  return *this;
}

Writer& Writer::Int(int64_t value) {
  BeforeValue();
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out_.append(buf, end);
  return *this;
}

Writer& Writer::Uint(uint64_t value) {
  BeforeValue();
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out_.append(buf, end);
  return *this;
}

Writer& Writer::Double(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    out_ += "null";
    return *this;
  }
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out_.append(buf, end);
  return *this;
}

Writer& Writer::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

Writer& Writer::Raw(std::string_view encoded) {
  BeforeValue();
  out_.append(encoded);
  return *this;
}

}  // namespace morva::json
