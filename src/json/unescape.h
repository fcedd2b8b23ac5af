// Decoding of the backslash escapes of JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace morva::json {

// Replaces out with text (the inside of a JSON string) unescaped. Lone
// UTF-16 surrogates become U+FFFD. False for an invalid escape.
bool Unescape(std::string_view text, std::string& out);

// The same for the inside of a string that holds bytes that are not UTF-8
// when invalid: each byte that begins no whole character is read as
// U+FFFD, as Go's decoder reads it.
bool Unescape(std::string_view text, bool invalid, std::string& out);

}  // namespace morva::json
