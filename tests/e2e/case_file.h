// One golden case: a file of sections, each led by a line "=== <kind>
// [argument]". Comment lines (#) may precede the first section.
//
//   === options            optional, before the first run:
//   controller: yes          run against a local controller (${PORT},
//                            ${HOSTS}, ${AK}, ${SK}; see controller.h)
//   env: NAME=value          added to the commands' environment
//   controller-flags: ...    extra flags of the local controller (zarn-local)
//   === file <path>        a file written into the working folder
//   === symlink <path>     a symbolic link in the working folder; its body
//                            is the target (one line, relative to the link)
//   === run <args>         one command, invoked under the name "morvactl"
//   === run-path <args>    one command, invoked by its full path (${BIN})
//   === stdin              what the command reads
//   === stdout             exactly what it prints
//   === stderr             what it prints on standard error
//   === status <n>         its exit status (0 when missing)
//   === received           what the controller received (controller cases)
//
// Sections after a run belong to it; a case may hold several runs, which
// share one HOME and one working folder. A body ends with its last line's
// newline unless the line "\ no newline at end" follows it. Arguments are
// split at blanks; single or double quotes keep blanks (and "" is an empty
// argument).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morva::e2e {

struct Section {
  std::string kind;      // "run", "stdout"...
  std::string argument;  // the rest of the header line
  std::string body;
};

struct CaseFile {
  std::string preamble;  // comment lines, kept as they are
  std::vector<Section> sections;

  static std::optional<CaseFile> Parse(const std::string& text, std::string* why);
  std::string Serialize() const;
};

struct Step {
  std::vector<std::string> args;
  bool byPath = false;
  std::string stdinText;
  std::string stdoutWant, stderrWant;
  int status = 0;
  std::optional<std::string> received;
  // Where the expectations sit in CaseFile::sections; -1 when absent.
  int stdoutAt = -1, stderrAt = -1, statusAt = -1, receivedAt = -1;
  size_t endAt = 0;  // the index just after the step's last section
};

struct Case {
  bool controller = false;
  std::vector<std::string> env;
  std::vector<std::string> controllerFlags;
  std::vector<std::pair<std::string, std::string>> files;     // path, content
  std::vector<std::pair<std::string, std::string>> symlinks;  // path, target
  std::vector<Step> steps;
};

// The case a parsed file describes, or nothing with the reason in why.
std::optional<Case> ReadCase(const CaseFile& file, std::string* why);

// Splits an argument line as described above.
std::vector<std::string> SplitArgs(const std::string& line);

}  // namespace morva::e2e
