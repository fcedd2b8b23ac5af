#include "cli/suggest.h"

#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace morva::cli {
namespace {

TEST(EditDistanceTest, CountsEditsIgnoringCase) {
  EXPECT_EQ(EditDistance("", ""), 0u);
  EXPECT_EQ(EditDistance("", "log"), 3u);
  EXPECT_EQ(EditDistance("deplyo", "deploy"), 2u);
  EXPECT_EQ(EditDistance("DEPLOY", "deploy"), 0u);
  EXPECT_EQ(EditDistance("kitten", "sitting"), 3u);
  EXPECT_EQ(EditDistance("flaw", "lawn"), 2u);
  EXPECT_EQ(EditDistance("ÉTAT", "état"), 0u);
}

TEST(SuggestionsTest, ByDistancePrefixAndSuggestForWords) {
  testing::Tree t;
  // Adds the help command, which is never offered.
  ASSERT_FALSE(t.root.Execute({"-h"}));
  using V = std::vector<std::string>;
  EXPECT_EQ(Suggestions(t.root, "deplyo"), V{"deploy"});
  EXPECT_EQ(Suggestions(t.root, "LOGS"), V{"log"});
  EXPECT_EQ(Suggestions(t.root, "HISTORY"), V{"deploy"});
  // Letter case by Unicode: İ is the capital of i, the Kelvin sign that of k.
  EXPECT_EQ(Suggestions(t.root, "HİSTORY"), V{"deploy"});
  EXPECT_EQ(Suggestions(t.root, "\u212aOG"), V{"log"});
  EXPECT_EQ(Suggestions(t.root, "d"), V{"deploy"});
  // "lo" is within distance 2 of "log" and a prefix of it: offered once.
  EXPECT_EQ(Suggestions(t.root, "lo"), V{"log"});
  // "reg" is two edits from "log", a prefix of "register" and one of its
  // suggest-for words; each command is offered once.
  EXPECT_EQ(Suggestions(t.root, "reg"), (V{"log", "register"}));
  // Within distance 2 of "help", but the help command is not offered.
  EXPECT_EQ(Suggestions(t.root, "hel"), V{});
  EXPECT_EQ(Suggestions(t.root, "xyzzy"), V{});
  // The empty word is a prefix of every name.
  EXPECT_EQ(Suggestions(t.root, ""), (V{"deploy", "log", "register"}));
}

TEST(SuggestionsTest, Text) {
  testing::Tree t;
  EXPECT_EQ(SuggestionText(t.root, "xyzzy"), "");
  EXPECT_EQ(SuggestionText(t.root, "l"), "\n\nDid you mean this?\n\tlog\n");
  EXPECT_EQ(SuggestionText(t.root, ""), "\n\nDid you mean this?\n\tdeploy\n\tlog\n\tregister\n");
}

}  // namespace
}  // namespace morva::cli
