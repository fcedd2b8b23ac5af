#include "base/unicode.h"

#include <algorithm>

#include "base/go_text.h"
#include "base/unicode_tables.h"

namespace morva {
namespace {

using unicode::CaseRange;

char32_t mapCase(std::span<const CaseRange> ranges, char32_t rune) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), rune,
                             [](char32_t r, const CaseRange& range) { return r < range.lo; });
  if (it == ranges.begin()) return rune;
  const CaseRange& range = *std::prev(it);
  if (rune > range.hi || (rune - range.lo) % range.stride != 0) return rune;
  return static_cast<char32_t>(static_cast<int32_t>(rune) + range.delta);
}

// The last character of a non-empty text; a malformed last byte is one
// character of its own, as DecodeRune reads it forwards.
DecodedRune lastRune(std::string_view text) {
  size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  DecodedRune r = DecodeRune(text.substr(start));
  if (r.size == text.size() - start) return r;
  return {kRuneError, 1};
}

template <class Map>
std::string mapRunes(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    DecodedRune r = DecodeRune(text.substr(i));
    if (r.rune == kRuneError && r.size == 1) {
      out += text[i];
    } else {
      AppendRune(out, map(r.rune));
    }
    i += r.size;
  }
  return out;
}

}  // namespace

bool IsSpace(char32_t rune) {
  const auto& ranges = unicode::kSpaceRanges;
  auto it =
      std::upper_bound(ranges.begin(), ranges.end(), rune,
                       [](char32_t r, const unicode::RuneRange& range) { return r < range.lo; });
  return it != ranges.begin() && rune <= std::prev(it)->hi;
}

char32_t SimpleUpper(char32_t rune) {
  if (rune < 0x80) return rune >= 'a' && rune <= 'z' ? rune - 'a' + 'A' : rune;
  return mapCase(unicode::kUpperRanges, rune);
}

char32_t SimpleLower(char32_t rune) {
  if (rune < 0x80) return rune >= 'A' && rune <= 'Z' ? rune - 'A' + 'a' : rune;
  return mapCase(unicode::kLowerRanges, rune);
}

std::string TrimSpace(std::string_view text) {
  while (!text.empty()) {
    DecodedRune r = DecodeRune(text);
    if (r.size == 1 && r.rune == kRuneError) break;
    if (!IsSpace(r.rune)) break;
    text.remove_prefix(r.size);
  }
  while (!text.empty()) {
    DecodedRune r = lastRune(text);
    if (r.size == 1 && r.rune == kRuneError) break;
    if (!IsSpace(r.rune)) break;
    text.remove_suffix(r.size);
  }
  return std::string(text);
}

std::string ToUpper(std::string_view text) {
  return mapRunes(text, SimpleUpper);
}

std::string ToLower(std::string_view text) {
  return mapRunes(text, SimpleLower);
}

void AppendRune(std::string& out, char32_t rune) {
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) rune = kRuneError;
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

}  // namespace morva
