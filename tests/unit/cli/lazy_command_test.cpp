/*
 * Checks that a command tree whose subcommands are registered as builder callbacks constructs each
 * one when it is needed and keeps it afterwards. The fixture registers three builders under a
 * name, short help and hidden mark, and every builder logs its name in built before making its
 * command. A test therefore reads from built what was constructed and how often, while ran and
 * output carry back what Execute did.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command.h"

namespace morva::cli {
namespace {

// A root whose subcommands are placeholders; every build is counted.
class PlaceholderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.SetOutput([this](std::string_view text) { output += text; });
    add("deploy", "Deploy things.", false, {"history"});
    add("log", "Search logs.", false, {});
    add("__complete", "Names for a shell.", true, {});
  }
  void add(const std::string& name, const std::string& shortHelp, bool hidden,
           const std::vector<std::string>& suggestFor) {
    // The copy capture matters: name, shortHelp and suggestFor are references to temporaries that
    // are gone by the time a builder runs.
    root.AddCommand(name, shortHelp, hidden, [=, this] {
      built.push_back(name);
      auto cmd = std::make_unique<Command>(CommandSpec{
          .use = name + " <app>",
          .shortHelp = shortHelp,
          .longHelp = "The long help of " + name + ".",
          .suggestFor = suggestFor,
          .hidden = hidden,
      });
      cmd->Flags().Bool(&all, "all", 'a', false, "Every one.");
      cmd->run = [this](Command& c, const std::vector<std::string>& args) {
        ran = c.Name() + " " + std::to_string(args.size()) + (all ? " all" : "");
        return Error{};
      };
      return cmd;
    });
  }

  Command root{{.use = "tool <command>", .shortHelp = "A test tool."}};
  std::vector<std::string> built;
  std::string output, ran;
  bool all = false;
};

TEST_F(PlaceholderTest, OnlyTheCommandNamedIsBuilt) {
  EXPECT_FALSE(root.Execute({"--help"}));
  EXPECT_NE(output.find("  deploy      Deploy things.\n  log         Search logs."),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("__complete"), std::string::npos);
  EXPECT_TRUE(built.empty());

  // Built after the tree was prepared, it still takes the help flag.
  EXPECT_FALSE(root.Execute({"log", "app", "-a"}));
  // "app" is left as the one positional argument, and -a has been taken out as a flag.
  EXPECT_EQ(ran, "log 1 all");
  output.clear();
  EXPECT_FALSE(root.Execute({"log", "-h"}));
  EXPECT_EQ(output.substr(0, output.find('\n')), "The long help of log.");
  EXPECT_NE(output.find("-h, --help"), std::string::npos) << output;
  EXPECT_FALSE(root.Execute({"help", "log"}));
  // Three runs reached log, yet it was built once.
  EXPECT_EQ(built, std::vector<std::string>{"log"});
}

TEST_F(PlaceholderTest, WhatReadsTheWholeTreeSeesEveryCommandBuilt) {
  std::vector<std::string> uses;
  for (const Command* c : root.Commands()) uses.push_back(c->use);
  // Sorted by name, not by order of adding; an underscore sorts before lower-case letters.
  EXPECT_EQ(uses, (std::vector<std::string>{"__complete <app>", "deploy <app>", "log <app>"}));
  EXPECT_EQ(built.size(), 3u);
  root.Commands();
  EXPECT_EQ(built.size(), 3u);
}

TEST_F(PlaceholderTest, AnUnknownCommandIsSuggestedWhatCommandsAreFor) {
  // The word stands in the list given to deploy's builder, not in what AddCommand was told, so
  // finding it takes a built command.
  Error err = root.Execute({"history"});
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("Did you mean this?\n\tdeploy\n"), std::string::npos) << err.Text();
}

}  // namespace
}  // namespace morva::cli
