#include "cli/command.h"

#include <algorithm>

#include "base/go_text.h"
#include "cli/parser.h"
#include "cli/suggest.h"
#include "platform/console.h"

namespace morva::cli {

Command::~Command() = default;

std::string Command::Name() const {
  return use.substr(0, use.find(' '));
}

std::string Command::CommandPath() const {
  return parent_ ? parent_->CommandPath() + " " + Name() : Name();
}

std::string Command::UseLine() const {
  std::string line = parent_ ? parent_->CommandPath() + " " + use : use;
  if (line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

FlagList Command::AcceptedFlags() const {
  FlagList list;
  list.Add(flags_);
  list.Add(persistent_);
  for (const Command* up = parent_; up; up = up->parent_) list.Add(up->persistent_);
  return list;
}

bool Command::Changed(std::string_view name) const {
  const Flag* flag = AcceptedFlags().Lookup(name);
  return flag && flag->changed;
}

namespace {

// The first word of a use line, without a copy.
std::string_view nameOf(const Command& cmd) {
  std::string_view use = cmd.use;
  return use.substr(0, use.find(' '));
}

}  // namespace

void Command::AddCommand(Command& child) {
  child.parent_ = this;
  std::string_view name = nameOf(child);
  auto at = std::find_if(children_.begin(), children_.end(),
                         [&](const Command* c) { return nameOf(*c) > name; });
  children_.insert(at, &child);
}

void Command::AddCommand(std::unique_ptr<Command> child) {
  AddCommand(*child);
  owned_.push_back(std::move(child));
}

void Command::AddCommand(std::string_view name, std::string_view shortHelp, bool hidden,
                         Builder build) {
  auto placeholder = std::make_unique<Command>(CommandSpec{
      .use = std::string(name),
      .shortHelp = std::string(shortHelp),
      .hidden = hidden,
  });
  placeholder->build_ = std::move(build);
  AddCommand(std::move(placeholder));
}

Command* Command::built(size_t index) const {
  Command* placeholder = children_[index];
  if (!placeholder->build_) return placeholder;
  std::unique_ptr<Command> cmd = placeholder->build_();
  cmd->parent_ = placeholder->parent_;
  // Built after the tree was prepared, it is prepared as its siblings were.
  if (prepared_) cmd->Prepare();
  children_[index] = cmd.get();
  owned_.push_back(std::move(cmd));
  return children_[index];
}

const std::vector<Command*>& Command::Commands() const {
  for (size_t i = 0; i < children_.size(); ++i) built(i);
  return children_;
}

const Command& Command::Root() const {
  return parent_ ? parent_->Root() : *this;
}

Command* Command::FindChild(std::string_view name) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (nameOf(*children_[i]) == name) return built(i);
  }
  return nullptr;
}

std::vector<const Command*> Command::ListedCommands() const {
  std::vector<const Command*> listed;
  for (const Command* c : children_) {
    if (c != helpCmd_.get() && !c->hidden) listed.push_back(c);
  }
  return listed;
}

void Command::Print(std::string_view text) const {
  const Command& root = Root();
  if (root.out_) {
    root.out_(text);
  } else {
    // A failed write stays with the stream, which fails the command at its end.
    IgnoreError(platform::WriteStdout(text));
  }
}

void Command::Prepare() {
  if (!children_.empty() && !helpCmd_ && !FindChild("help")) {
    helpCmd_ = std::make_unique<Command>(CommandSpec{
        .use = "help [command]",
        .shortHelp = "Help about any command",
        .longHelp = "Help provides help for any command in the application.\nSimply type " +
                    Name() + " help [path to command] for full details.",
    });
    helpCmd_->run = [this](Command&, const std::vector<std::string>& args) {
      return runHelpCommand(args);
    };
    std::vector<std::string> topics;
    for (const Command* c : ListedCommands()) topics.push_back(c->Name());
    helpCmd_->args = {Words(std::move(topics))};
    AddCommand(*helpCmd_);
  }
  FlagList accepted = AcceptedFlags();
  if (!accepted.Lookup("help")) {
    char shorthand = accepted.LookupShorthand('h') ? 0 : 'h';
    flags_.Bool(&helpRequested_, "help", shorthand, false, "help for " + Name());
  }
  prepared_ = true;
  for (Command* c : children_) {
    if (!c->build_) c->Prepare();
  }
}

Result<Command::Found> Command::find(const std::vector<std::string>& args) {
  Found found{this, args};
  std::vector<size_t> words = CommandWords(AcceptedFlags(), found.args);
  while (!words.empty()) {
    Command* child = found.cmd->FindChild(found.args[words[0]]);
    if (!child) break;
    found.args.erase(found.args.begin() + static_cast<std::ptrdiff_t>(words[0]));
    found.cmd = child;
    words = CommandWords(child->AcceptedFlags(), found.args);
  }
  if (!found.cmd->parent_ && !found.cmd->children_.empty() && !words.empty()) {
    const std::string& typed = found.args[words[0]];
    // Suggestions read what each command is suggested for.
    found.cmd->Commands();
    return MakeError<CommandLineError>("unknown command " + Quote(typed) + " for " +
                                       Quote(CommandPath()) + SuggestionText(*found.cmd, typed));
  }
  return found;
}

Error Command::Execute(const std::vector<std::string>& args) {
  Prepare();
  auto found = find(args);
  if (found.err) return found.err;
  Command& cmd = *found->cmd;
  auto positional = ParseArgs(cmd.AcceptedFlags(), found->args);
  if (positional.err) return positional.err;
  if (cmd.helpRequested_ || !cmd.run) {
    cmd.Help();
    return {};
  }
  return cmd.run(cmd, *positional);
}

Error Command::runHelpCommand(const std::vector<std::string>& args) {
  auto found = find(args);
  if (found.err) {
    std::string topic;
    for (const std::string& a : args) topic += (topic.empty() ? "" : " ") + a;
    Print("Unknown help topic " + Quote(topic) + "\n");
    Help();
    return {};
  }
  found->cmd->Help();
  return {};
}

}  // namespace morva::cli
