// What a shell may offer when TAB is pressed at a flag's value or at a
// positional argument, and the scripts that teach shells to offer it.
// The scripts are made from the command tree: its commands, their flags
// and the completions set on them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace morva::cli {

class Command;

struct Completion {
  enum class Kind {
    None,         // free text: nothing is offered
    Words,        // a fixed set of words
    Listed,       // words the program lists at the moment TAB is pressed
    Files,        // paths of files
    Directories,  // paths of directories
  };
  Kind kind = Kind::None;
  std::vector<std::string> words{};  // Words
  // Listed: what the program's value command is asked for. It is run as
  // "<program> <shared flags as typed> <value command> <source> -- <the
  // positional arguments typed so far>" and prints one word a line.
  std::string source{};
};

Completion Words(std::vector<std::string> words);
Completion Listed(std::string source);
Completion Files();
Completion Directories();

struct ScriptOptions {
  std::string program{};       // the command name the shell completes
  std::string valueCommand{};  // the hidden command that lists words for Listed
};

// The shells a script can be made for, in the order help names them.
const std::vector<std::string>& CompletionShells();

// The completion script of root's tree for shell, one of CompletionShells.
Result<std::string> CompletionScript(std::string_view shell, const Command& root,
                                     const ScriptOptions& options);

}  // namespace morva::cli
