// The shared library behind the cipher and the digest, loaded on first
// use. A command may load it ahead, so that its absence is reported as
// itself rather than as whatever first needed it (a credential that
// cannot be read, a request that cannot be signed).
#pragma once

#include "base/error.h"

namespace morva::crypto {

// Loads it once (later calls give the same answer). The error names the
// library, the package that brings it and the loader's reason. Where the
// primitives are the system's own, there is nothing to load.
Error LoadCryptoLibrary();

}  // namespace morva::crypto
