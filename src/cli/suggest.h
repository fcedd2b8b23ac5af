// Did-you-mean suggestions for a mistyped command name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morva::cli {

class Command;

// Edit distance (insertions, deletions, substitutions of bytes) between a
// and b, ignoring letter case: both are compared in Unicode lower case.
size_t EditDistance(std::string_view a, std::string_view b);

// The listed subcommands of parent that typed may have meant, each once, in
// alphabetical order: those within edit distance 2 of typed, those whose
// name begins with typed, and those whose suggest-for words hold typed,
// all ignoring letter case.
std::vector<std::string> Suggestions(const Command& parent, std::string_view typed);

// "" without suggestions, otherwise "\n\nDid you mean this?\n" and one
// "\t<name>\n" per suggestion.
std::string SuggestionText(const Command& parent, std::string_view typed);

}  // namespace morva::cli
