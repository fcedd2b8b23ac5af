// Text at the edge of the Windows API: the program keeps UTF-8 inside and
// speaks UTF-16 to the system.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace morva::platform {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view text);

// The system's message for an error code, without its line end, e.g.
// "The system cannot find the file specified.".
std::string SystemErrorText(DWORD code);

}  // namespace morva::platform
