// White space and letter case of UTF-8 text by the Unicode rules: the
// White_Space property and the simple (one character to one character)
// case mappings. Bytes that are not UTF-8 are kept as they are and are
// neither space nor letters.
#pragma once

#include <string>
#include <string_view>

namespace morva {

bool IsSpace(char32_t rune);
// The character's simple upper-case (lower-case) mapping; the character
// itself when it has none, as "ß" has no single upper-case character.
char32_t SimpleUpper(char32_t rune);
char32_t SimpleLower(char32_t rune);

// text without the white space at both ends.
std::string TrimSpace(std::string_view text);
// text with every character replaced by its simple upper-case (lower-case)
// mapping; the result may be longer or shorter in bytes.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

// Appends the UTF-8 form of a character (U+FFFD for a surrogate or a value
// beyond U+10FFFF).
void AppendRune(std::string& out, char32_t rune);

}  // namespace morva
