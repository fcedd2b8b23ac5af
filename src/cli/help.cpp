#include "cli/help.h"

#include <algorithm>

#include "base/go_text.h"
#include "cli/command.h"

namespace morva::cli {
namespace {

constexpr size_t kMinNameWidth = 11;

std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

std::string_view trimRight(std::string_view text) {
  size_t end = text.find_last_not_of(" \t\n\r\v\f");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string padRight(const std::string& text, size_t width) {
  size_t runes = RuneCount(text);
  return runes >= width ? text : text + std::string(width - runes, ' ');
}

std::string flagStart(const Flag& flag) {
  std::string start = flag.shorthand ? std::string("  -") + flag.shorthand + ", --" : "      --";
  start += flag.name;
  if (!flag.IsBool()) {
    start += ' ';
    start += flag.TypeName();
  }
  return start;
}

std::string flagHelp(const Flag& flag) {
  std::string help = flag.usage;
  if (!flag.DefaultIsZero()) {
    std::string shown = flag.TypeName() == "string" ? Quote(flag.defValue) : flag.defValue;
    help += " (default " + shown + ")";
  }
  return help;
}

void appendGroups(std::string& out, const Command& cmd) {
  const HelpLayout& layout = cmd.Layout();
  std::vector<std::string> groups = layout.groups;
  if (groups.empty()) groups.emplace_back("Available");
  // The help command's name is shorter than the least width.
  std::vector<const Command*> listed = cmd.ListedCommands();
  size_t width = kMinNameWidth;
  for (const Command* c : listed) width = std::max(width, RuneCount(c->Name()));
  for (const std::string& group : groups) {
    out += "\n\n" + group + " Commands:";
    for (const Command* c : listed) {
      std::string name = c->Name();
      if (layout.groupOf && layout.groupOf(name) != group) continue;
      out += "\n  " + padRight(name, width) + " " + c->shortHelp;
    }
  }
}

std::vector<Flag*> listedFlags(const FlagSet& set) {
  std::vector<Flag*> listed;
  for (const auto& f : set.flags()) {
    if (!f->hidden) listed.push_back(f.get());
  }
  return listed;
}

}  // namespace

std::string FlagUsages(const std::vector<Flag*>& flags) {
  std::vector<Flag*> sorted = flags;
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  size_t column = 0;
  for (const Flag* f : sorted) column = std::max(column, flagStart(*f).size());
  column += 3;
  std::string out;
  for (const Flag* f : sorted) {
    std::string start = flagStart(*f);
    out += start + std::string(column - start.size(), ' ') + flagHelp(*f) + "\n";
  }
  return out;
}

std::string Command::HelpText() const {
  std::string out(trimSpace(longHelp.empty() ? shortHelp : longHelp));
  out += "\n\nUsage:\n  " + UseLine();
  if (!example.empty()) out += "\n\nExamples:\n" + example;
  if (!ListedCommands().empty()) appendGroups(out, *this);

  std::vector<Flag*> local = listedFlags(flags_);
  std::vector<Flag*> shared = listedFlags(persistent_);
  local.insert(local.end(), shared.begin(), shared.end());
  if (!local.empty()) out += "\n\nFlags:\n" + std::string(trimRight(FlagUsages(local)));
  // Flags shared by an ancestor leave an empty line; this program has none
  // that are listed.
  bool inherited = false;
  for (const Command* up = parent_; up; up = up->parent_) {
    inherited = inherited || !listedFlags(up->persistent_).empty();
  }
  if (inherited) out += "\n";

  const std::string& footer = Layout().footer;
  out += footer.empty() ? "\n" : "\n\n" + footer + "\n";
  return out;
}

}  // namespace morva::cli
