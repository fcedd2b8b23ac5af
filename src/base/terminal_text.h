// Text from a peer shown on a terminal as it is, never as a command to it:
// a title, a cleared screen, a clipboard write or a forged line.
#pragma once

#include <string>
#include <string_view>

namespace morva {

// Whether text holds a character that EscapeControls writes as an escape.
bool HasControls(std::string_view text);

// text with every control character but the tab written as an escape, so
// that it stays on one line: "\r" and "\n"; "\x1b" for the other C0
// controls and DEL; "\u009b" for the C1 controls (U+0080 to U+009F)
// written in UTF-8. Other bytes, also those that are not UTF-8, stay.
std::string EscapeControls(std::string_view text);

}  // namespace morva
