// A secret typed on the console without echo.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "platform/line_reader.h"

namespace morva::platform {

inline constexpr size_t kMaxPasswordBytes = 512;

// Ctrl-C was typed at the prompt.
extern const Error ErrInterrupted;
// More than kMaxPasswordBytes bytes came before the end of the line.
extern const Error ErrMaxLengthExceeded;

// The editing rules of the prompt over raw input: the secret ends at a
// carriage return or newline; backspace (8 or 127) removes the last
// character; a null byte is ignored; Ctrl-C (3) interrupts. The end of
// input before the end of the line is an error.
Result<std::string> ReadMaskedInput(ByteReader& in);

// Reads a secret from standard input. On a terminal, echo is off while it
// is typed, the terminal's settings are restored on every way out, and one
// newline goes to standard output afterwards. Other input is read with the
// same rules, without any terminal handling.
Result<std::string> ReadPassword();

}  // namespace morva::platform
