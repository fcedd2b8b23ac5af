// The shared library behind the default transport, loaded on the first
// request. A command may load it ahead, so that its absence is reported as
// itself before the command does anything else.
#pragma once

#include "base/error.h"

namespace morva::httpclient {

// Loads it once (later calls give the same answer). The error names the
// library, the package that brings it and the loader's reason. Where the
// transport is the system's own, there is nothing to load.
Error LoadHttpLibrary();

}  // namespace morva::httpclient
