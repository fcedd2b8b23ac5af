// Lives under a folder named src so that tests see a source path cut after
// its last "/src/".
#pragma once

#include <source_location>

namespace morva::xlog::testing {

inline std::source_location Here() {
  return std::source_location::current();
}

}  // namespace morva::xlog::testing
