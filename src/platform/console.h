// The process's console: its two output streams and how it was started.
#pragma once

#include <string_view>

#include "base/error.h"

namespace morva::platform {

// Write every byte of text, retrying short and interrupted writes. The
// first failure ends the stream: later text for it is dropped unwritten.
// The result is the failure of this write, or the one that ended the
// stream before, as "write error: <the system's reason>".
Error WriteStdout(std::string_view text);
Error WriteStderr(std::string_view text);

// As WriteStdout, for output whose loss fails nothing: a failure ends the
// stream all the same, but ConsoleWriteError does not report it.
Error WriteStdoutUnreported(std::string_view text);

// From now on a write to a pipe whose reader has gone fails as a closed
// pipe, instead of the pipe's signal ending the process (where a system
// has that signal).
void SurviveClosedPipes();

// The first failed write to either stream, or none. A closed pipe is no
// failure here: its reader stopped reading (as `| head` does), so the
// output simply ends, as it does when the pipe's signal ends the process.
Error ConsoleWriteError();

// The number of columns of the terminal (the console) open on the file
// descriptor fd; 0 when fd is no terminal or its size cannot be read.
int TerminalWidth(int fd);

// True when the program was started from the graphical shell (a double
// click) rather than from a console window. Never true on systems where
// every start comes from a terminal or a script.
bool StartedFromGraphicalShell();

}  // namespace morva::platform
