/*
 * Collects the subcommand names a mistyped word may have meant and words them as a hint. A listed
 * command qualifies by a small edit distance, by beginning with the typed text or by one of its
 * suggest-for words, and the three tests are joined by "or", so a name matching several is added
 * once. The order is that of the parent's list; nothing is sorted here.
 */
#include "cli/suggest.h"

#include <algorithm>
#include <numeric>

#include "base/unicode.h"
#include "cli/command.h"

namespace morva::cli {
namespace {

constexpr size_t kMaxSuggestDistance = 2;

bool suggestedFor(const Command& cmd, const std::string& typedLower) {
  return std::any_of(cmd.suggestFor.begin(), cmd.suggestFor.end(),
                     [&](const std::string& word) { return ToLower(word) == typedLower; });
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  std::string s = ToLower(a), t = ToLower(b);
  // One row of the dynamic-programming table at a time.
  std::vector<size_t> row(t.size() + 1);
  // Row zero: reaching the first j bytes of t from nothing takes j insertions.
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= s.size(); ++i) {
    // Keeps the previous row's value one column to the left, which the write to row[j] would
    // otherwise destroy before the next column needs it.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= t.size(); ++j) {
      size_t above = row[j];
      size_t substitute = diagonal + (s[i - 1] == t[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  // "lst" against "list" ends at 1, for the single inserted "i".
  return row[t.size()];
}

std::vector<std::string> Suggestions(const Command& parent, std::string_view typed) {
  std::string typedLower = ToLower(typed);
  std::vector<std::string> names;
  for (const Command* cmd : parent.ListedCommands()) {
    std::string name = cmd->Name();
    bool close = EditDistance(typed, name) <= kMaxSuggestDistance;
    bool prefix = ToLower(name).starts_with(typedLower);
    if (close || prefix || suggestedFor(*cmd, typedLower)) names.push_back(name);
  }
  return names;
}

std::string SuggestionText(const Command& parent, std::string_view typed) {
  std::vector<std::string> names = Suggestions(parent, typed);
  if (names.empty()) return "";
  std::string text = "\n\nDid you mean this?\n";
  for (const std::string& name : names) text += "\t" + name + "\n";
  return text;
}

}  // namespace morva::cli
