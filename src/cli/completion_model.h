// The command tree as the completion scripts describe it to a shell: per
// command, the words that lead further down, the flags and what each flag
// value and positional argument takes.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/completion.h"

namespace morva::cli::completion {

struct FlagEntry {
  std::string name{};  // long name, without the dashes
  char shorthand = 0;
  std::string usage{};
  bool takesValue = false;
  bool listed = true;   // hidden flags are read past on the line, never offered
  bool shared = false;  // a shared flag of the root: passed on to the value command
  Completion value;
};

struct SubcommandEntry {
  std::string name{};
  std::string shortHelp{};
  bool offered = true;  // hidden commands are walked into, never offered
};

struct CommandEntry {
  std::string path{};  // the names below the root, separated by blanks; "" for the root
  std::vector<SubcommandEntry> subcommands{};
  std::vector<FlagEntry> flags{};  // every flag the command accepts
  std::vector<Completion> args{};
};

// Every command of the tree, the root first, each before its subcommands.
// The root must be prepared (Command::Prepare).
std::vector<CommandEntry> Entries(const Command& root);

// Helpers of the script generators.

// A command's facts as lists: the subcommands walked into, those offered
// with their short helps, the flags offered with their help texts, every
// form ("--name", "-s") of the flags that take a value, and of the shared
// flags.
struct CommandLists {
  using Described = std::vector<std::pair<std::string, std::string>>;
  std::vector<std::string> subcommands{};
  Described offered{};
  Described flags{};
  std::vector<std::string> valued{};
  std::vector<std::string> shared{};
};
CommandLists Lists(const CommandEntry& cmd);

// text as one word of a POSIX shell: in single quotes unless it needs none.
std::string ShellWord(const std::string& text);
// The words of list as ShellWord writes them, separated by blanks.
std::string ShellWords(const std::vector<std::string>& list);
// "--name", then "-s" when the flag has a shorthand.
std::vector<std::string> FlagForms(const FlagEntry& flag);
// prefix followed by program with every character but letters and digits
// made "_": a name for the script's functions.
std::string Identifier(std::string_view prefix, const std::string& program);
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// A bash or zsh script: header, the functions of the tree's facts named
// <prefix>_command, <prefix>_flag_value and <prefix>_arg_value, the walk
// of the line and the choice of what the word at the cursor takes
// (<prefix>_walk, <prefix>_choose), then driver, with @F@ standing for
// prefix, @VALUES@ for the value command and @PROGRAM@ for the program in
// the code. describe makes the zsh form: the offered subcommands and flags
// carry their help texts as "name:help" (escaping colons in the name), as
// zsh's _describe reads them.
std::string BourneScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options,
                         const std::string& header, const std::string& prefix, bool describe,
                         std::string_view driver);

}  // namespace morva::cli::completion
