// Expected texts of the golden cases: ${NAME} placeholders for values that
// differ from run to run.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morva::e2e {

// Literal placeholders and their values in this run, as the binary under
// test writes them: BIN (the name it was invoked by, a full path), HOME,
// WORK (the working folder), PORT (the controller's), ENOENT and ENOTDIR
// (the system's texts for a missing file and for a file that is no
// folder)...
using Vars = std::vector<std::pair<std::string, std::string>>;

// text with every literal placeholder replaced by its value; ${TIME} and
// ${ANY} stay. ${NAME:a/b} is the path a/b under the folder NAME, joined
// in the folder's own form: "Z:\w\a\b" for a Windows path "Z:\w".
std::string Expand(std::string_view text, const Vars& vars);

// Whether actual is want, where ${TIME} stands for a local time stamp
// "YYYY/MM/DD hh:mm:ss" and ${ANY} for any text within one line.
bool Matches(std::string_view want, std::string_view actual);

// actual written back as an expected text: values replaced by their
// placeholders (longest value first; of placeholders with one value, the
// first listed), a path under a folder placeholder as ${NAME:a/b}, and
// time stamps that begin a line by ${TIME}.
std::string Templatize(std::string_view actual, const Vars& vars);

}  // namespace morva::e2e
