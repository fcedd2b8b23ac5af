// Decoding of the backslash escapes of JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace morva::json {

// Replaces out with text (the inside of a JSON string) unescaped. Lone
// UTF-16 surrogates become U+FFFD. False for an invalid escape.
bool Unescape(std::string_view text, std::string& out);

}  // namespace morva::json
