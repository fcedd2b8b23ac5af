// Small text helpers of the commands.
#pragma once

#include <string>
#include <string_view>

namespace morva::commands {

// text without the white space at both ends.
std::string trimSpace(std::string_view text);
// text with the ASCII letters in upper case.
std::string toUpper(std::string_view text);

}  // namespace morva::commands
