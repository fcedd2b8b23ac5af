#include "cli/completion.h"

#include <gtest/gtest.h>

#include "cli/completion_model.h"

namespace morva::cli {
namespace {

// The scripts hold the tree's words as shell words: a quote or a dollar
// sign in one must stay a character of the word when the shell loads it.
TEST(ShellWordTest, QuotesWhatAShellWouldRead) {
  struct Case {
    std::string text;
    std::string word;
  } cases[] = {
      {"simple", "simple"},
      {"--region", "--region"},
      {"log/--show", "log/--show"},
      {"", "''"},
      {"a b", "'a b'"},
      {"$(rm -rf x)", "'$(rm -rf x)'"},
      {"it's", "'it'\\''s'"},
      {"*", "'*'"},
  };
  for (const Case& c : cases) EXPECT_EQ(completion::ShellWord(c.text), c.word) << c.text;
}

TEST(CompletionScriptTest, UnknownShell) {
  Command root{{.use = "tool"}};
  Result<std::string> script = CompletionScript("tcsh", root, {"tool", "__values"});
  EXPECT_EQ(script.err.Text(), "unknown shell \"tcsh\": want bash, zsh, fish or powershell");
}

}  // namespace
}  // namespace morva::cli
