// Expected texts of the golden cases: ${NAME} placeholders for values that
// differ from run to run.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morva::e2e {

// Literal placeholders and their values in this run: BIN (the binary's
// full path), HOME, WORK (the working folder), PORT (the controller's).
using Vars = std::vector<std::pair<std::string, std::string>>;

// text with every literal placeholder replaced by its value; ${TIME} and
// ${ANY} stay.
std::string Expand(std::string_view text, const Vars& vars);

// Whether actual is want, where ${TIME} stands for a local time stamp
// "YYYY/MM/DD hh:mm:ss" and ${ANY} for any text within one line.
bool Matches(std::string_view want, std::string_view actual);

// actual written back as an expected text: values replaced by their
// placeholders (longest value first) and time stamps that begin a line
// by ${TIME}.
std::string Templatize(std::string_view actual, const Vars& vars);

}  // namespace morva::e2e
