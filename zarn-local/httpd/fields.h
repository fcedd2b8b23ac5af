// The pieces of HTTP/1.1's header grammar (RFC 9110 5) that the request
// reader and whoever else reads heads share: tokens, clean values, lists
// of items and letter case in ASCII, without the locale's look-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace morva::httpd {

char Lower(char c);
bool SameFold(std::string_view a, std::string_view b);
bool StartsWithFold(std::string_view s, std::string_view prefix);
// Without the blanks and tabs around it.
std::string_view Trim(std::string_view s);

// The bytes of a header name or a method (RFC 9110 5.6.2).
bool IsToken(std::string_view s);
bool IsControl(char c);
// Visible bytes, blanks and tabs; bytes past ASCII pass as obs-text
// (RFC 9110 5.5).
bool IsCleanValue(std::string_view s);

// Each non-empty item of a comma-separated value, trimmed.
void ForEachItem(std::string_view value, const std::function<void(std::string_view)>& fn);
// A comma-separated value holding the token (letter case ignored).
bool HasToken(std::string_view value, std::string_view token);

// What ParseLength gives for a number past what 64 bits hold.
inline constexpr uint64_t kTooLarge = ~uint64_t{0};
// Decimal digits only, at least one.
bool ParseLength(std::string_view text, uint64_t& out);
// The value of a hex digit, -1 for another byte.
int HexDigit(char c);

}  // namespace morva::httpd
