// The tables behind base/unicode.h, generated at build time from the
// Unicode Character Database (cmake/unicode_tables.py).
#pragma once

#include <cstdint>
#include <span>

namespace morva::unicode {

// Every stride-th character from lo to hi maps to itself plus delta.
struct CaseRange {
  char32_t lo, hi;
  uint8_t stride;
  int32_t delta;
};

struct RuneRange {
  char32_t lo, hi;
};

// Ascending and disjoint.
extern const std::span<const CaseRange> kUpperRanges;  // simple upper-case mapping
extern const std::span<const CaseRange> kLowerRanges;  // simple lower-case mapping
extern const std::span<const RuneRange> kSpaceRanges;  // the White_Space property

}  // namespace morva::unicode
