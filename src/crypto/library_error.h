// Errors of libcrypto as error values.
#pragma once

#include "base/error.h"

namespace morva::crypto {

// The oldest pending libcrypto error as "<what>: <reason>", clearing the
// library's error queue.
Error LibraryError(const char* what);

}  // namespace morva::crypto
