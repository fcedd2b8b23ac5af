// The stamped log of the process: one line on standard error per call,
// led by the local date and time and one blank, e.g.
// "2017/07/14 02:40:01 Please login with access key/secret key first.".
#pragma once

#include <string>
#include <string_view>

namespace morva::platform {

// Writes the time stamp, text and a newline (unless text ends in one).
void StampedLog(std::string_view text);

// StampedLog of text as one line that a terminal shows as it is, for text
// that holds a peer's words: its control characters but the tab escaped
// (EscapeControls); a newline that ends text ends the line.
void StampedLine(std::string_view text);

// The line StampedLine writes for text, newline included, for a stream
// other than the process's standard error.
std::string StampedLineText(std::string_view text);

// The local date and time now, as "YYYY/MM/DD hh:mm:ss".
std::string LocalTimeStamp();

}  // namespace morva::platform
