// Text forms shared with the controller's own tools: Go-style quoting of a
// text (the "%q" form), the "%v" forms of numbers and maps, and the UTF-8
// decoding rules they rest on (each byte of a malformed sequence is one
// rune of its own).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morva {

inline constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;
  size_t size;  // bytes taken; 1 for a malformed byte, 0 at the end of text
};

// Decodes the first rune of text. Overlong forms, surrogates and values
// above U+10FFFF are malformed: they give {kRuneError, 1}.
DecodedRune DecodeRune(std::string_view text);

// Number of runes in text, counting every malformed byte as one.
size_t RuneCount(std::string_view text);

// Graphic characters (letters, marks, numbers, punctuation, symbols) and
// the ASCII space.
bool IsPrint(char32_t rune);

// The text between double quotes with Go's escapes: \" and \\, \a \b \f \n
// \r \t \v, \xNN for other control bytes and for malformed bytes, \uNNNN or
// \UNNNNNNNN for other non-printable characters. Printable non-ASCII
// characters are kept as they are.
std::string Quote(std::string_view text);
void AppendQuote(std::string& out, std::string_view text);

// A floating-point number as "%v" prints it: the shortest digits that read
// back the same value, in exponent form ("1e+06", "1.5e-07") when the
// decimal exponent is below -4 or at least 6.
std::string FormatFloatV(double value);

// "map[k1:v1 k2:v2]", keys in the map's own (ascending) order; valueText
// turns one value into its text.
template <class Map, class ValueText>
std::string FormatMapV(const Map& map, ValueText&& valueText) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ' ';
    first = false;
    out += key;
    out += ':';
    out += valueText(value);
  }
  out += ']';
  return out;
}

}  // namespace morva
