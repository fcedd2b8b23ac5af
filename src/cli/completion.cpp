#include "cli/completion.h"

#include "base/go_text.h"
#include "cli/completion_model.h"

namespace morva::cli {
namespace completion {

std::string BashScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options);
std::string ZshScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options);
std::string FishScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options);
std::string PowerShellScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options);

namespace {

void addEntries(const Command& cmd, const std::string& path, std::vector<CommandEntry>& out) {
  CommandEntry entry{.path = path, .args = cmd.args};
  for (const Command* child : cmd.Commands()) {
    entry.subcommands.push_back({child->Name(), child->shortHelp, !child->hidden});
  }
  const FlagSet& rootShared = cmd.Root().PersistentFlags();
  FlagList accepted = cmd.AcceptedFlags();
  for (const Flag* flag : accepted.flags()) {
    entry.flags.push_back({
        .name = flag->name,
        .shorthand = flag->shorthand,
        .usage = flag->usage,
        .takesValue = !flag->IsBool(),
        .listed = !flag->hidden || flag->offered,
        .shared = rootShared.Lookup(flag->name) == flag,
        .value = flag->completion,
    });
  }
  out.push_back(std::move(entry));
  for (const Command* child : cmd.Commands()) {
    addEntries(*child, path.empty() ? child->Name() : path + " " + child->Name(), out);
  }
}

}  // namespace

std::vector<CommandEntry> Entries(const Command& root) {
  std::vector<CommandEntry> out;
  addEntries(root, "", out);
  return out;
}

std::string ShellWord(const std::string& text) {
  bool plain = !text.empty();
  for (char c : text) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return text;
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

CommandLists Lists(const CommandEntry& cmd) {
  CommandLists out;
  for (const SubcommandEntry& sub : cmd.subcommands) {
    out.subcommands.push_back(sub.name);
    if (sub.offered) out.offered.emplace_back(sub.name, sub.shortHelp);
  }
  for (const FlagEntry& flag : cmd.flags) {
    if (flag.listed) out.flags.emplace_back("--" + flag.name, flag.usage);
    for (const std::string& form : FlagForms(flag)) {
      if (flag.takesValue) out.valued.push_back(form);
      if (flag.shared) out.shared.push_back(form);
    }
  }
  return out;
}

std::string ShellWords(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& w : list) out += (out.empty() ? "" : " ") + ShellWord(w);
  return out;
}

std::vector<std::string> FlagForms(const FlagEntry& flag) {
  std::vector<std::string> forms = {"--" + flag.name};
  if (flag.shorthand) forms.push_back(std::string("-") + flag.shorthand);
  return forms;
}

std::string Identifier(std::string_view prefix, const std::string& program) {
  std::string out(prefix);
  for (char c : program) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out += keep ? c : '_';
  }
  return out;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace completion

Completion Words(std::vector<std::string> words) {
  return {.kind = Completion::Kind::Words, .words = std::move(words)};
}

Completion Listed(std::string source) {
  return {.kind = Completion::Kind::Listed, .source = std::move(source)};
}

Completion Files() {
  return {.kind = Completion::Kind::Files};
}

Completion Directories() {
  return {.kind = Completion::Kind::Directories};
}

const std::vector<std::string>& CompletionShells() {
  static const std::vector<std::string> shells = {"bash", "zsh", "fish", "powershell"};
  return shells;
}

Result<std::string> CompletionScript(std::string_view shell, const Command& root,
                                     const ScriptOptions& options) {
  using Generator =
      std::string (*)(const std::vector<completion::CommandEntry>&, const ScriptOptions&);
  Generator generators[] = {completion::BashScript, completion::ZshScript, completion::FishScript,
                            completion::PowerShellScript};
  const std::vector<std::string>& shells = CompletionShells();
  for (size_t i = 0; i < shells.size(); ++i) {
    if (shell == shells[i]) return generators[i](completion::Entries(root), options);
  }
  return NewError("unknown shell " + Quote(shell) + ": want bash, zsh, fish or powershell");
}

}  // namespace morva::cli
