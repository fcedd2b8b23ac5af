// Stream errors shared by every reader in the program.
#pragma once

#include "base/error.h"

namespace morva {

// End of input ("EOF").
extern const Error ErrEOF;
// Input ended before the expected number of bytes ("unexpected EOF").
extern const Error ErrUnexpectedEOF;
// A bad argument to a seek or similar call ("invalid argument").
extern const Error ErrInvalidArgument;

}  // namespace morva
