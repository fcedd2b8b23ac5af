// Lives under a folder named src so that tests see a source path cut after
// its last "/src/".
#pragma once

#include "base/source_location.h"

namespace morva::xlog::testing {

inline SourceLocation Here() {
  return SourceLocation::current();
}

}  // namespace morva::xlog::testing
