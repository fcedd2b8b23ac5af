// A tree of commands in the manner of git or docker: the root command
// with subcommands, each with its use line, help texts, example, flags and
// run function. Executing the root picks the command named on the command
// line, parses its flags and runs it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "cli/completion.h"
#include "cli/flags.h"

namespace morva::cli {

class Command;

// A command the command line names that does not exist, with the
// commands perhaps meant, one a line.
class CommandLineError final : public ErrorValue {
 public:
  explicit CommandLineError(std::string text) : text_(std::move(text)) {}
  std::string Error() const override { return text_; }

 private:
  std::string text_;
};

// Receives the command and its positional arguments.
using RunFunc = std::function<Error(Command& cmd, const std::vector<std::string>& args)>;
// Where help text goes; standard output unless the root says otherwise.
using Output = std::function<void(std::string_view text)>;

struct CommandSpec {
  std::string use{};  // "register <vexa>": the command's name, then what it takes
  std::string shortHelp{};
  std::string longHelp{};
  std::string example{};
  // Words that suggest this command when typed as an unknown one.
  std::vector<std::string> suggestFor{};
  // Runs when named, yet no help page lists it and no suggestion offers it.
  bool hidden = false;
  // What completion offers for each positional argument, in order.
  std::vector<Completion> args{};
};

// How help pages list subcommands and what closes every page. Set on the
// root; every command's help follows it.
struct HelpLayout {
  // Group titles in order; each is listed as "<group> Commands:".
  std::vector<std::string> groups{};
  // The group of a subcommand, by name.
  std::function<std::string(std::string_view name)> groupOf{};
  // The last line of every help page; none when empty.
  std::string footer{};
};

class Command : public CommandSpec {
 public:
  Command() = default;
  explicit Command(CommandSpec spec) : CommandSpec(std::move(spec)) {}
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command();

  RunFunc run;  // a command without one shows its help

  // The first word of the use line.
  std::string Name() const;
  // The names from the root down to this command, separated by blanks.
  std::string CommandPath() const;
  // The use line as help shows it: the parent's path, the use line and,
  // unless the use line already says so, " [flags]".
  std::string UseLine() const;

  // Flags of this command alone, and flags it shares with every
  // command below it.
  FlagSet& Flags() { return flags_; }
  FlagSet& PersistentFlags() { return persistent_; }
  const FlagSet& Flags() const { return flags_; }
  const FlagSet& PersistentFlags() const { return persistent_; }
  // Everything this command accepts: its own flags first, then the shared
  // flags of its ancestors.
  FlagList AcceptedFlags() const;
  // Whether the named flag was given on the command line.
  bool Changed(std::string_view name) const;

  void AddCommand(Command& child);
  // The same, the command then owning child.
  void AddCommand(std::unique_ptr<Command> child);
  // A subcommand built by build only when more of it is read than its
  // name, short help and whether it is hidden, which must be the built
  // command's own: when it is named or the whole tree is read. A process
  // runs one command; the others cost only these three.
  using Builder = std::function<std::unique_ptr<Command>()>;
  void AddCommand(std::string_view name, std::string_view shortHelp, bool hidden, Builder build);
  Command* Parent() const { return parent_; }
  const Command& Root() const;
  // Subcommands in alphabetical order of name, the help command included,
  // every one of them built.
  const std::vector<Command*>& Commands() const;
  Command* FindChild(std::string_view name) const;
  // Subcommands that help lists and suggestions offer: all but the hidden
  // ones and the help command. Of one not yet built only the name, the
  // short help and hidden are there.
  std::vector<const Command*> ListedCommands() const;

  void SetHelpLayout(HelpLayout layout) { layout_ = std::move(layout); }
  const HelpLayout& Layout() const { return Root().layout_; }
  void SetOutput(Output out) { out_ = std::move(out); }
  void Print(std::string_view text) const;

  std::string HelpText() const;
  void Help() const { Print(HelpText()); }

  // Adds the help flag to every command and the help command to the root,
  // once; Execute does it first. What reads the whole tree (help, manual
  // page, completion scripts) sees them after this.
  void Prepare();

  // Runs the command line args (the process's arguments after the program
  // path) from this command, normally the root.
  Error Execute(const std::vector<std::string>& args);

 private:
  struct Found {
    Command* cmd = nullptr;
    std::vector<std::string> args;  // the arguments minus the command names
  };
  Result<Found> find(const std::vector<std::string>& args);
  Error runHelpCommand(const std::vector<std::string>& args);
  // The child at index, built first when it is a placeholder.
  Command* built(size_t index) const;

  Command* parent_ = nullptr;
  // A placeholder is replaced here by the command it builds, also by the
  // accessors that only read.
  mutable std::vector<Command*> children_;
  mutable std::vector<std::unique_ptr<Command>> owned_;
  Builder build_;  // set on a placeholder alone
  bool prepared_ = false;
  FlagSet flags_;
  FlagSet persistent_;
  bool helpRequested_ = false;
  std::unique_ptr<Command> helpCmd_;
  HelpLayout layout_;
  Output out_;
};

}  // namespace morva::cli
