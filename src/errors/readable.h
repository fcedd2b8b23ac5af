// Readable sentences for the technical error names the controller and the
// network give without a description.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace morva::errors {

// Pattern (a regular expression searched anywhere, case-sensitive) to the
// sentence shown in place of a matching text.
const std::map<std::string, std::string>& errorList();

// The sentence of the first pattern found in text; text itself otherwise.
std::string readableErrorMsg(std::string_view text);

}  // namespace morva::errors
