// renderIdent without data: aligns a fixed text's tab-separated cells into
// columns and ends it with exactly one newline. Layouts filled from data
// are in render/layout.h.
#pragma once

#include <string>
#include <string_view>

namespace morva::render {

// White space (blanks, tabs, line breaks) at the start or the end of a
// layout; layouts are written with it for legibility and none of it is shown.
std::string_view trimLeadingSpace(std::string_view text);
std::string_view trimTrailingSpace(std::string_view text);

// Trims text, aligns it and ends it with one newline ("" gives "\n").
std::string renderIdent(std::string_view text);

}  // namespace morva::render
