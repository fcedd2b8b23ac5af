#include "cli/manpage.h"

#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace morva::cli {
namespace {

TEST(RoffTextTest, EscapesWhatRoffWouldRead) {
  struct Case {
    const char* text;
    const char* roff;
  } cases[] = {
      {"plain words", "plain words"},
      // A hyphen would print as a typographic one, not the minus of a flag.
      {"--show -r", R"(\-\-show \-r)"},
      {"C:\\tools\\x", "C:\\etools\\ex"},
      {".not a macro", ".not a macro"},  // a leading point is the line's affair
  };
  for (const Case& c : cases) EXPECT_EQ(RoffText(c.text), c.roff) << c.text;
}

TEST(HelpBlocksTest, ParagraphsAtEmptyLinesAndIndentedLinesAsTheyAre) {
  std::vector<ManBlock> blocks =
      HelpBlocks("First line,\nsecond line.\n\n    tool -u <key>\n    tool -p <secret>\nAfter.\n");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].kind, ManBlock::Kind::Paragraph);
  EXPECT_EQ(blocks[0].text, "First line,\nsecond line.");
  EXPECT_EQ(blocks[1].kind, ManBlock::Kind::Literal);
  EXPECT_EQ(blocks[1].text, "    tool -u <key>\n    tool -p <secret>");
  EXPECT_EQ(blocks[2].kind, ManBlock::Kind::Paragraph);
  EXPECT_EQ(blocks[2].text, "After.");
}

class ManPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.deploy.example = "  tool deploy <app> --all\n";
    t.log.Flags().Lookup("show")->completion = Words({"simple", "detail", "json"});
    hidden.run = [](Command&, const std::vector<std::string>&) { return Error(); };
    t.root.AddCommand(hidden);
    t.root.Prepare();
  }
  std::string page(std::vector<ManSection> sections = {}) {
    return ManPage(t.root, {.name = "tool",
                            .section = "1",
                            .date = "2026-12-21",
                            .source = "tool 1.0",
                            .manual = "User Commands",
                            .summary = "a test tool",
                            .sections = std::move(sections)});
  }
  testing::Tree t;
  Command hidden{{.use = "secret-values", .shortHelp = "Hidden.", .hidden = true}};
};

TEST_F(ManPageTest, EveryCommandButTheHiddenWithItsFlagsAndExample) {
  std::string roff = page();
  EXPECT_EQ(roff.rfind(".TH \"TOOL\" \"1\" \"2026\\-12\\-21\" \"tool 1.0\" \"User Commands\"\n", 0),
            0u);
  // Commands in the order help lists them, the help command among them.
  size_t at = 0;
  for (const char* heading :
       {".SS\ntool deploy [flags]\n", ".SS\ntool help [command] [flags]\n",
        ".SS\ntool log <app> <release> [flags]\n", ".SS\ntool register <app> [flags]\n"}) {
    size_t found = roff.find(heading, at);
    EXPECT_NE(found, std::string::npos) << heading;
    at = found;
  }
  EXPECT_EQ(roff.find("secret"), std::string::npos);
  EXPECT_EQ(roff.find("hosts_config"), std::string::npos);  // a hidden flag
  EXPECT_NE(roff.find(".TP\n\\fB\\-r\\fR, \\fB\\-\\-region\\fR \\fIstring\\fR\n"),
            std::string::npos);
  EXPECT_NE(roff.find(".TP\n\\fB\\-\\-show\\fR \\fIstring\\fR\nsimple|detail\n.br\nDefault: "
                      "simple.\n.br\nOne of: simple, detail, json.\n"),
            std::string::npos);
  EXPECT_NE(roff.find("Examples:\n.RS 4\n.nf\n  tool deploy <app> \\-\\-all\n.fi\n.RE\n"),
            std::string::npos);
}

// Lines that roff would read as requests, escapes and hyphens are made
// plain text; an item's tag is set in bold.
TEST_F(ManPageTest, TextsThatRoffWouldReadAreMadePlain) {
  t.reg.longHelp = ".TH looks like a macro\n'so does this\nC:\\tools --mode \"quoted\"\n";
  std::string roff =
      page({{"EXIT STATUS", {{.kind = ManBlock::Kind::Item, .tag = "0", .text = "Fine."}}}});
  EXPECT_NE(roff.find(".SS\ntool register <app> [flags]\n.PP\n\\&.TH looks like a macro\n"
                      "\\&'so does this\nC:\\etools \\-\\-mode \"quoted\"\n"),
            std::string::npos)
      << roff;
  EXPECT_NE(roff.find(".SH \"EXIT STATUS\"\n.TP\n\\fB0\\fR\nFine.\n"), std::string::npos) << roff;
}

}  // namespace
}  // namespace morva::cli
