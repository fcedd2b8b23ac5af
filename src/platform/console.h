// The process's console: its two output streams and how it was started.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/output_stream.h"

namespace morva::platform {

// The process's standard output and standard error. Whatever writes to
// the console goes through these two, so each holds the first failure of
// its stream (OutputStream::Failure). A console shows the UTF-8 text as
// its characters whatever the code page; a pipe or a file gets the bytes.
OutputStream& ConsoleStdout();
OutputStream& ConsoleStderr();

// ConsoleStdout().Write(text) and ConsoleStderr().Write(text).
Error WriteStdout(std::string_view text);
Error WriteStderr(std::string_view text);

// From now on a write to a pipe whose reader has gone fails as a closed
// pipe, instead of the pipe's signal ending the process (where a system
// has that signal).
void SurviveClosedPipes();

// The number of columns of the terminal (the console) open on the file
// descriptor fd; 0 when fd is no terminal or its size cannot be read.
int TerminalWidth(int fd);

// True when the program was started from the graphical shell (a double
// click) rather than from a console window. Never true on systems where
// every start comes from a terminal or a script.
bool StartedFromGraphicalShell();

}  // namespace morva::platform
