// Decoding of the backslash escapes of JSON strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morva::json {

// Replaces out with text (the inside of a JSON string) unescaped. Lone
// UTF-16 surrogates become U+FFFD. False for an invalid escape.
bool Unescape(std::string_view text, std::string& out);

// Unescapes the size bytes at text where they are, for text without bytes
// that are not UTF-8 (the unescaped text is never longer), and returns its
// new size; npos for an invalid escape, with text then undefined.
size_t UnescapeInPlace(char* text, size_t size);

// The same for the inside of a string that holds bytes that are not UTF-8
// when invalid: each byte that begins no whole character is read as
// U+FFFD, as Go's decoder reads it.
bool Unescape(std::string_view text, bool invalid, std::string& out);

}  // namespace morva::json
