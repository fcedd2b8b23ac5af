// The challenges of a WWW-Authenticate header (RFC 9110, section 11.6.1):
// what a registry says it wants before it answers, such as
// `Bearer realm="http://auth/token",service="registry",scope="..."`.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace morva::zarnlocal {

struct Challenge {
  std::string scheme;                         // lower case: "basic", "bearer"
  std::map<std::string, std::string> params;  // names in lower case, values unquoted
  std::string token68;                        // in place of parameters
};

// Every challenge of the header's value, in order; a value that is not one
// or more challenges is refused.
Result<std::vector<Challenge>> ParseChallenges(std::string_view value);

}  // namespace morva::zarnlocal
