#include <gtest/gtest.h>

#include <sstream>

#include "tree_fixture.h"

namespace morva::cli {
namespace {

std::vector<std::string> split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// What one command line did: the command that ran with its arguments and
// the flag values, or the error text.
std::string outcome(testing::Tree& t, const std::vector<std::string>& args) {
  Error err = t.Execute(args);
  if (err) return "error: " + err.Text();
  std::ostringstream s;
  s << t.ran;
  if (t.v.local) s << " local";
  if (!t.v.hosts.empty()) s << " hosts=" << t.v.hosts;
  if (t.v.version) s << " version";
  if (t.v.all) s << " all";
  if (t.v.detail) s << " detail";
  if (!t.v.id.empty()) s << " id=" << t.v.id;
  if (!t.v.region.empty()) s << " region=" << t.v.region;
  if (t.v.expect) s << " expect=" << t.v.expect;
  return s.str();
}

struct Case {
  const char* line;
  const char* want;
};

class ParseTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseTest, CommandLine) {
  testing::Tree t;
  EXPECT_EQ(outcome(t, split(GetParam().line)), GetParam().want) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseTest,
    ::testing::Values(
        Case{"", "tool []"}, Case{"-v", "tool [] version"},
        Case{"deploy demo v1 --region z0 --expect 2", "deploy [demo v1] region=z0 expect=2"},
        Case{"deploy --region=z0 demo -e2 v1", "deploy [demo v1] region=z0 expect=2"},
        Case{"deploy -r=z0 -e=7", "deploy [] region=z0 expect=7"},
        Case{"deploy -rz0", "deploy [] region=z0"},
        Case{"deploy -ad demo", "deploy [demo] all detail"},
        Case{"deploy -ai x demo", "deploy [demo] all id=x"},
        Case{"deploy -dr z0", "deploy [] detail region=z0"},
        Case{"deploy --all=false -a=false", "deploy []"},
        Case{"deploy --all=true", "deploy [] all"},
        Case{"deploy -- --region z0", "deploy [--region z0]"}, Case{"deploy - x", "deploy [- x]"},
        Case{"deploy --expect 4294967295", "deploy [] expect=4294967295"},
        // Shared flags of the root work before the command name too, with
        // their values.
        Case{"--local deploy a", "deploy [a] local"}, Case{"deploy a --local", "deploy [a] local"},
        Case{"--hosts_config h.json deploy a", "deploy [a] hosts=h.json"},
        Case{"--hosts_config=deploy log", "log [] hosts=deploy"},
        // A flag of the subcommand before its name takes its value along.
        Case{"--region z0 deploy", "deploy [] region=z0"},
        // Past the command name a second name is an ordinary argument.
        Case{"deploy log", "deploy [log]"}, Case{"-- deploy", "tool [deploy]"}));

INSTANTIATE_TEST_SUITE_P(
    Rejected, ParseTest,
    ::testing::Values(
        Case{"deploy --bogus", "error: unknown flag: --bogus"},
        Case{"deploy -x", "error: unknown shorthand flag: 'x' in -x"},
        Case{"deploy -ax", "error: unknown shorthand flag: 'x' in -ax"},
        Case{"deploy --region", "error: flag needs an argument: --region"},
        Case{"deploy -r", "error: flag needs an argument: 'r' in -r"},
        Case{"deploy -ar", "error: flag needs an argument: 'r' in -ar"},
        Case{"deploy ---x", "error: bad flag syntax: ---x"},
        Case{"deploy --=x", "error: bad flag syntax: --=x"},
        Case{"deploy -e -1",
             "error: invalid argument \"-1\" for \"-e, --expect\" flag: parsing \"-1\": invalid "
             "syntax"},
        Case{"deploy --expect=4294967296",
             "error: invalid argument \"4294967296\" for \"-e, --expect\" flag: parsing "
             "\"4294967296\": value out of range"},
        Case{"deploy --expect=99999999999999999999999",
             "error: invalid argument \"99999999999999999999999\" for \"-e, --expect\" flag: "
             "parsing \"99999999999999999999999\": value out of range"},
        Case{"deploy -e +3",
             "error: invalid argument \"+3\" for \"-e, --expect\" flag: parsing \"+3\": invalid "
             "syntax"},
        Case{"log --size=",
             "error: invalid argument \"\" for \"--size\" flag: parsing \"\": invalid syntax"},
        Case{"deploy --all=maybe",
             "error: invalid argument \"maybe\" for \"-a, --all\" flag: parsing \"maybe\": "
             "invalid syntax"},
        // The version flag belongs to the root alone.
        Case{"deploy --version", "error: unknown flag: --version"},
        Case{"deploy -v", "error: unknown shorthand flag: 'v' in -v"},
        Case{"--bogus", "error: unknown flag: --bogus"}));

TEST(ParseTest, UnknownCommandIsReportedBeforeItsFlags) {
  testing::Tree t;
  Error err = t.Execute({"deplyo", "--bogus"});
  EXPECT_EQ(err.Text(),
            "unknown command \"deplyo\" for \"tool\"\n\nDid you mean this?\n\tdeploy\n");
  EXPECT_EQ(t.ran, "");
}

TEST(ParseTest, UnknownCommandWithoutSuggestions) {
  testing::Tree t;
  EXPECT_EQ(t.Execute({"zzzzzz"}).Text(), "unknown command \"zzzzzz\" for \"tool\"");
  EXPECT_EQ(t.Execute({"a\"b"}).Text(), "unknown command \"a\\\"b\" for \"tool\"");
}

TEST(ParseTest, HelpFlagShowsHelpInsteadOfRunning) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"deploy", "-h"}, {"deploy", "demo", "--help"}, {"-h", "deploy"}, {"help", "deploy"}}) {
    testing::Tree t;
    ASSERT_FALSE(t.Execute(args)) << args[0];
    EXPECT_EQ(t.ran, "");
    EXPECT_TRUE(t.output.starts_with("Deploy things.\n\nUsage:\n  tool deploy [flags]\n"))
        << t.output;
  }
}

TEST(ParseTest, ParseErrorWinsOverHelpFlag) {
  testing::Tree t;
  EXPECT_EQ(t.Execute({"deploy", "--help", "--bogus"}).Text(), "unknown flag: --bogus");
  EXPECT_EQ(t.output, "");
}

TEST(ParseTest, ChangedTellsGivenFromDefault) {
  testing::Tree t;
  ASSERT_FALSE(t.Execute({"log", "--size", "100", "--local"}));
  EXPECT_TRUE(t.log.Changed("size"));
  EXPECT_TRUE(t.log.Changed("local"));
  EXPECT_FALSE(t.log.Changed("show"));
  EXPECT_EQ(t.v.show, "simple");
}

}  // namespace
}  // namespace morva::cli
