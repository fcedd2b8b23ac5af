// The manual page the build writes, as man shows it: groff has nothing to
// warn about, and the page holds every command and flag that the help
// pages list, with the help's own texts.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "process.h"
#include "sandbox.h"

namespace morva::e2e {
namespace {

// Runs of white space as one blank: the page fills its lines anew.
std::string squeezed(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

ProcessResult run(const Sandbox& box, std::string program, std::vector<std::string> argv) {
  return RunProcess({.program = std::move(program),
                     .argv = std::move(argv),
                     .env = BaseEnvironment(box.home.string()),
                     .dir = box.work.string(),
                     .stdinText = ""});
}

// The names under the "... Commands:" headings of the root's help.
std::vector<std::string> listedCommands(const std::string& rootHelp) {
  std::vector<std::string> names;
  std::istringstream in(rootHelp);
  bool listing = false;
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with(" Commands:")) {
      listing = true;
    } else if (line.empty()) {
      listing = false;
    } else if (listing) {
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

TEST(ManualPage, RendersCleanlyWithEveryCommandAndFlagHelpLists) {
  Sandbox box;
  ProcessResult page =
      run(box, "/usr/bin/groff", {"groff", "-ww", "-man", "-Tascii", "-P-cbou", MORVA_MANUAL_PAGE});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.err, "");
  std::string shown = squeezed(page.out);
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "SHELL COMPLETION", "ENVIRONMENT",
        "FILES", "EXIT STATUS", "EXAMPLES"}) {
    EXPECT_NE(page.out.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
  }

  std::vector<std::string> names =
      listedCommands(run(box, MORVA_E2E_BINARY, {"morvactl", "-h"}).out);
  ASSERT_EQ(names.size(), 17u);
  for (const std::string& name : names) {
    std::string help = run(box, MORVA_E2E_BINARY, {"morvactl", name, "-h"}).out;
    // The help text, the use line and each flag with its text.
    std::string text = help.substr(0, help.find("\n\nUsage:\n"));
    EXPECT_NE(shown.find(squeezed(text)), std::string::npos) << name;
    size_t use = help.find("Usage:\n  ") + 9;
    EXPECT_NE(shown.find(help.substr(use, help.find('\n', use) - use)), std::string::npos) << name;
    std::istringstream flags(help.substr(help.find("\nFlags:\n") + 8));
    for (std::string line; std::getline(flags, line) && !line.empty();) {
      std::smatch m;
      ASSERT_TRUE(
          std::regex_match(line, m, std::regex(" +(-.*?)(?: {3,}(.*?))? ?(\\(default .*\\))?")))
          << line;
      std::string entry = m[1].str() + (m[2].length() ? " " + m[2].str() : "");
      EXPECT_NE(shown.find(squeezed(entry)), std::string::npos) << name << ": " << line;
    }
  }
}

}  // namespace
}  // namespace morva::e2e
