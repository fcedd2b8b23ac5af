#include "cli/help.h"

#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace morva::cli {
namespace {

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.root.longHelp = "  Tests the help layout.\n    * with a list;\n\n";
    t.deploy.example = "  tool deploy <app> --all\n  tool deploy <app> --id <id>\n";
    t.root.SetHelpLayout({
        .groups = {"Main", "Other", "Empty"},
        .groupOf = [](std::string_view name) { return name == "deploy" ? "Main" : "Other"; },
        .footer = "tool, version: 1.0",
    });
  }
  std::string help(const std::vector<std::string>& args) {
    t.output.clear();
    EXPECT_FALSE(t.Execute(args));
    return t.output;
  }
  testing::Tree t;
};

TEST_F(HelpTest, RootListsGroupsAndOwnFlagsOnly) {
  EXPECT_EQ(help({"--help"}),
            "Tests the help layout.\n"
            "    * with a list;\n"
            "\n"
            "Usage:\n"
            "  tool <command> [flags]\n"
            "\n"
            "Main Commands:\n"
            "  deploy      Deploy things.\n"
            "\n"
            "Other Commands:\n"
            "  log         Search logs.\n"
            "  register    Register an app.\n"
            "\n"
            "Empty Commands:\n"
            "\n"
            "Flags:\n"
            "  -h, --help      help for tool\n"
            "  -v, --version   Show version.\n"
            "\n"
            "tool, version: 1.0\n");
  // Without a run function, and through the help command, the same page.
  std::string page = t.output;
  t.root.run = nullptr;
  EXPECT_EQ(help({}), page);
  EXPECT_EQ(help({"help"}), page);
}

TEST_F(HelpTest, SubcommandWithExampleAndFlagsWithoutHelpTexts) {
  // Lines keep their trailing blanks; only the listing's end is trimmed.
  EXPECT_EQ(help({"deploy", "-h"}),
            "Deploy things.\n"
            "\n"
            "Usage:\n"
            "  tool deploy [flags]\n"
            "\n"
            "Examples:\n"
            "  tool deploy <app> --all\n"
            "  tool deploy <app> --id <id>\n"
            "\n"
            "\n"
            "Flags:\n"
            "  -a, --all             \n"
            "  -d, --detail          \n"
            "  -e, --expect uint     \n"
            "  -h, --help            help for deploy\n"
            "  -i, --id string       \n"
            "  -r, --region string\n"
            "\n"
            "tool, version: 1.0\n");
}

TEST_F(HelpTest, DefaultsAndFlagsWithoutShorthand) {
  EXPECT_EQ(help({"help", "log"}),
            "Search logs.\n"
            "\n"
            "Usage:\n"
            "  tool log <app> <release> [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help            help for log\n"
            "  -r, --region string   \n"
            "      --show string     simple|detail (default \"simple\")\n"
            "      --size uint        (default 100)\n"
            "\n"
            "tool, version: 1.0\n");
}

TEST_F(HelpTest, UseLineWithFlagsIsKept) {
  t.reg.use = "register [flags] <app>";
  EXPECT_NE(help({"register", "-h"}).find("\n  tool register [flags] <app>\n"), std::string::npos);
}

TEST_F(HelpTest, UnknownHelpTopicShowsRootHelp) {
  std::string page = help({"-h"});
  EXPECT_EQ(help({"help", "nope"}), "Unknown help topic \"nope\"\n" + page);
}

TEST_F(HelpTest, HiddenCommandRunsYetNoPageOrSuggestionNamesIt) {
  std::string page = help({"-h"});
  // Longer than any listed name: it would widen the name column if counted.
  Command hidden{{.use = "__hidden-values", .shortHelp = "Not listed.", .hidden = true}};
  bool ran = false;
  hidden.run = [&ran](Command&, const std::vector<std::string>&) {
    ran = true;
    return Error();
  };
  t.root.AddCommand(hidden);
  EXPECT_EQ(help({"-h"}), page);
  EXPECT_EQ(help({"help", "__hidden-values"}).substr(0, 12), "Not listed.\n");
  EXPECT_FALSE(t.Execute({"__hidden-values"}));
  EXPECT_TRUE(ran);
  Error unknown = t.Execute({"__hidden"});
  EXPECT_EQ(unknown.Text(), "unknown command \"__hidden\" for \"tool\"");
}

TEST(FlagUsagesTest, AlignsThreeBlanksAfterTheLongestStart) {
  bool b = false;
  std::string s;
  FlagSet set;
  set.String(&s, "description", 'd', "", "Description.");
  set.Bool(&b, "on", 0, true, "Switch.");
  set.Bool(&b, "hidden", 0, false, "Never listed.").hidden = true;
  std::vector<Flag*> listed{set.flags()[0].get(), set.flags()[1].get()};
  EXPECT_EQ(FlagUsages(listed),
            "  -d, --description string   Description.\n"
            "      --on                   Switch. (default true)\n");
}

}  // namespace
}  // namespace morva::cli
