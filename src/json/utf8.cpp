#include "json/utf8.h"

namespace morva::json {

size_t Utf8Length(const char* p, const char* end) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(p[k]); };
  const unsigned char c = byte(0);
  const size_t len = Utf8LeadLength(c);
  if (len == 0 || len > static_cast<size_t>(end - p)) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  const unsigned char c1 = byte(1);
  if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
  if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
  if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
  if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
  return len;
}

}  // namespace morva::json
