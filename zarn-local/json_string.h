// JSON strings of the answers, written straight into a buffer and escaped
// the way the controller writes them: besides the quote, the backslash and
// the controls, <, > and & become \u escapes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace morva::zarnlocal {

// The bytes a JSON string holds as they are.
inline constexpr auto kJsonPlain = [] {
  std::array<bool, 256> plain{};
  for (int ch = 0x20; ch < 256; ++ch) {
    plain[ch] = ch != '"' && ch != '\\' && ch != '<' && ch != '>' && ch != '&';
  }
  return plain;
}();

constexpr bool IsJsonPlain(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char ch) { return kJsonPlain[static_cast<unsigned char>(ch)]; });
}

// The most bytes the string of an n-byte text takes, quotes included.
constexpr size_t MaxJsonStringSize(size_t n) {
  return 2 + 6 * n;
}

// Writes s as a JSON string at p, which has room for
// MaxJsonStringSize(s.size()) bytes; returns the end.
char* PutJsonString(char* p, std::string_view s);

}  // namespace morva::zarnlocal
