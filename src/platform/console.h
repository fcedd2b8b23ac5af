// The process's console: its two output streams and how it was started.
#pragma once

#include <string_view>

namespace morva::platform {

// Write every byte of text, retrying short and interrupted writes. A
// failing stream (closed pipe, full disk) loses the text: there is no
// place left to report that.
void WriteStdout(std::string_view text);
void WriteStderr(std::string_view text);

// The number of columns of the terminal (the console) open on the file
// descriptor fd; 0 when fd is no terminal or its size cannot be read.
int TerminalWidth(int fd);

// True when the program was started from the graphical shell (a double
// click) rather than from a console window. Never true on systems where
// every start comes from a terminal or a script.
bool StartedFromGraphicalShell();

}  // namespace morva::platform
