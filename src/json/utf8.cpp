#include "json/utf8.h"

namespace morva::json {
namespace {

// Whether b may stand at place k (1 to 3) of a sequence led by lead.
bool Continues(unsigned char lead, size_t k, unsigned char b) {
  if ((b & 0xC0) != 0x80) return false;
  if (k != 1) return true;
  if (lead == 0xE0) return b >= 0xA0;  // else overlong
  if (lead == 0xED) return b < 0xA0;   // else a surrogate
  if (lead == 0xF0) return b >= 0x90;  // else overlong
  if (lead == 0xF4) return b < 0x90;   // else above U+10FFFF
  return true;
}

}  // namespace

size_t Utf8Sequence(const char* p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p);
  const size_t len = Utf8LeadLength(lead);
  if (len == 0) return 0;
  for (size_t k = 1; k < len; ++k) {
    if (p + k == end) return kUtf8Cut;
    if (!Continues(lead, k, static_cast<unsigned char>(p[k]))) return 0;
  }
  return len;
}

void MendUtf8(std::string& text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  std::string mended;
  const char* copied = begin;
  for (const char* p = begin; p != end;) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    if (const size_t len = Utf8Length(p, end); len != 0) {
      p += len;
      continue;
    }
    if (copied == begin) mended.reserve(text.size() + 2);
    mended.append(copied, p).append("\xEF\xBF\xBD");
    copied = ++p;
  }
  if (copied == begin) return;
  mended.append(copied, end);
  text.swap(mended);
}

}  // namespace morva::json
