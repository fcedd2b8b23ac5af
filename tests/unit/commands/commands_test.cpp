// Every command against a fake controller: the order of its checks, the
// operation it calls with what, and what it prints, for success and failure.
#include "commands/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "credentials/store.h"
#include "errors/cli_error.h"
#include "errors/http_error.h"
#include "errors/rpc_error.h"
#include "support/local_zone.h"
#include "timearg/humanize_time.h"
#include "unit/commands/command_fixture.h"
#include "unit/session/scratch_home.h"

namespace morva::commands {
namespace {

using testing::CommandCase;
using testing::CommandTest;

const std::string kDeployHistory =
    R"([{"deployment_id":"d2","verstr":"v2","region":"z1","expect":1,)"
    R"("ctime":"2017-06-01T08:00:05Z","status":"success","message":"ok"},)"
    R"({"deployment_id":"d1","verstr":"v1","region":"z0","expect":2,)"
    R"("ctime":"2017-06-01T08:00:04Z","status":"success","message":"scaled"}])";

TEST_F(CommandTest, Listings) {
  const CommandCase cases[] = {
      {.words = {"list"},
       .answers = {{"GetVexas", R"([{"name":"demo","mode":"PUBLIC","desc":"a vexa"}])"}},
       .calls = {"GetVexas"},
       .out = "Name      Mode        Desc\ndemo      PUBLIC      a vexa\n"},
      {.words = {"region"},
       .answers = {{"ListRegions", R"([{"name":"z0","desc":"East"},{"name":"z1"}])"}},
       .calls = {"ListRegions"},
       .out = "Name      Desc\nz0        East\nz1        \n"},
      // Without a disk on any flavor the column is left out...
      {.words = {"flavor"},
       .answers = {{"ListFlavors", R"([{"name":"C1M1","cpu":1,"memory":1024}])"}},
       .calls = {"ListFlavors"},
       .out = "Name      Cpu      Mem\nC1M1      1X       1024MB\n"},
      // ...and one flavor with a disk puts it on every row.
      {.words = {"flavor"},
       .answers = {{"ListFlavors", R"([{"name":"C1M1","cpu":1,"memory":1024},)"
                                   R"({"name":"C2M4","cpu":2,"memory":4096,"disk":"40GB"}])"}},
       .calls = {"ListFlavors"},
       .out = "Name      Cpu      Mem         Disk\nC1M1      1X       1024MB      \n"
              "C2M4      2X       4096MB      40GB\n"},
      {.words = {"image"},
       .answers = {{"ListImages",
                    R"([{"name":"app","tag":"1.0","ctime":"2017-06-01T08:00:04Z"}])"}},
       .calls = {"ListImages"},
       .out = "Name         Ctime\napp:1.0      2017-06-01 08:00:04\n"},
  };
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTest, VexaCommands) {
  const CommandCase cases[] = {
      // The mode is sent and shown upper-cased.
      {.words = {"register", "demo", "-m", "public", "-d", "a first vexa"},
       .calls = {R"(CreateVexa {"name":"demo","mode":"PUBLIC","desc":"a first vexa"})"},
       .out = "Registering vexa demo...\nVexa name:\t demo\nAccess mode:\t PUBLIC\n"
              "Description:\t a first vexa\n\n"},
      {.words = {"register", "demo"},
       .calls = {R"(CreateVexa {"name":"demo","mode":"PRIVATE"})"},
       .out = "Registering vexa demo...\nVexa name:\t demo\nAccess mode:\t PRIVATE\n"
              "Description:\t \n\n"},
      {.words = {"register"}, .out = "Missing vexa name.", .usage = true},
      {.words = {"unregister", "demo"},
       .calls = {"DeleteVexa demo"},
       .out = "Unregistering vexa demo...\nUnregister vexa demo succeed.\n"},
      {.words = {"unregister"}, .out = "Missing vexa name.", .usage = true},
      {.words = {"apply", "demo"}, .calls = {"ApplyVexa demo"}, .out = "Apply vexa demo success\n"},
      {.words = {"apply"},
       .out = "Missing vexa name, run `morvactl list` to find one.",
       .usage = true},
      {.words = {"unapply", "demo", "extra"},
       .calls = {"UnApplyVexa demo"},
       .out = "Unapply vexa demo success\n"},
      {.words = {"unapply"},
       .out = "Missing vexa name, run `morvactl list` to find one.",
       .usage = true},
  };
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTest, DeployChecksItsArgumentsInOrder) {
  const CommandCase cases[] = {
      {.words = {"deploy"},
       .out = "Missing vexa name, run `morvactl list` to find one.",
       .usage = true},
      {.words = {"deploy", "demo", "--region", "z0", "--expect", "2"},
       .out = "Missing version number, run `morvactl version demo` to find one",
       .usage = true},
      {.words = {"deploy", "demo", "v1", "--expect", "2"},
       .out = "Missing `--region <region>`, run `morvactl region` to find one.",
       .usage = true},
      {.words = {"deploy", "demo", "v1", "--region", "z0"},
       .out = "Missing `--expect <num>`.",
       .usage = true},
      // The count counts only as a word of its own.
      {.words = {"deploy", "demo", "v1", "--region", "z0", "--expect=2"},
       .out = "Missing `--expect <num>`.",
       .usage = true},
      {.words = {"deploy", "demo", "v1", "-r", "z0", "-e2"},
       .out = "Missing `--expect <num>`.",
       .usage = true},
      // Words after "--" are arguments: no count is given, none is sent.
      {.words = {"deploy", "demo", "v1", "-r", "z0", "--", "--expect", "2"},
       .out = "Missing `--expect <num>`.",
       .usage = true},
      {.words = {"deploy", "demo", "v1", "-r", "z0", "--", "-e", "2"},
       .out = "Missing `--expect <num>`.",
       .usage = true},
  };
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTest, DeployCreatesOrLists) {
  const CommandCase cases[] = {
      {.words = {"deploy", "demo", "v1", "-r", "z0", "-e", "0"},
       .answers = {{"CreateDeployment", R"({"deployment_id":"d9"})"}},
       .calls = {R"(CreateDeployment demo {"verstr":"v1","region":"z0","expect":0})"},
       .out = "Deploy success\nPlease run `morvactl deploy demo --id d9` to view you deploy\n"
              "Please run `morvactl release demo v1 -d` to view you release\n"},
      // The listing forms win over the create form, --all over --id, and
      // list oldest first.
      {.words = {"deploy", "demo", "v1", "--all", "--id", "d1", "--region", "z0", "-e", "3"},
       .answers = {{"ListDeployments", kDeployHistory}},
       .calls = {"ListDeployments demo"},
       .out = "Version      Expect      Region      Created                  Id      Status    "
              "   Message\n"
              "v1           2           z0          2017-06-01 08:00:04      d1      success   "
              "   scaled\n"
              "v2           1           z1          2017-06-01 08:00:05      d2      success   "
              "   ok\n"},
      {.words = {"deploy", "demo", "--id", "d1"},
       .answers = {{"GetDeployment", R"({"deployment_id":"d1","verstr":"v1","expect":2,)"
                                     R"("ctime":"2017-06-01T08:00:04Z"})"}},
       .calls = {"GetDeployment demo d1"},
       .out =
           "Version      Expect      Region      Created                  Id      Status      "
           "Message\n"
           "v1           2                       2017-06-01 08:00:04      d1                  \n"},
      {.words = {"deploy", "idle", "--all"},
       .answers = {{"ListDeployments", "[]"}},
       .calls = {"ListDeployments idle"},
       .out = "please run `morvactl deploy <vexa> <verstr> --region <region> --expect <num>` "
              "to deploy one version\n"},
      {.words = {"deploy", "--all"},
       .out = "Missing vexa name, run `morvactl list` to find one.",
       .usage = true},
  };
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTest, InstanceFiltersByRegionOrReleaseUnlessAll) {
  const std::string groups =
      R"([{"region":"z0","verstr":"v1","instances":[{"id":"i-1","ctime":"2017-06-01T08:00:04Z","status":"up"}]}])";
  const CommandCase cases[] = {
      {.words = {"instance", "demo", "--all", "--region", "z0"},
       .answers = {{"GetVexaInstances", groups}},
       .calls = {"GetVexaInstances demo region=&release_ver="},
       .out = "ID       Ctime                              Status      Region      Verstr\n"
              "i-1      2017-06-01 08:00:04 +0000 UTC      up          z0          v1\n\n"},
      {.words = {"instance", "demo", "-r", "z0", "-l", "v1"},
       .calls = {"GetVexaInstances demo region=z0&release_ver=v1"},
       .out = "\n"},
      // Without a selector only the help is shown, after an empty message.
      {.words = {"instance", "demo"}, .out = "", .usage = true},
      {.words = {"instance"},
       .out = "Missing vexa name, run `morvactl list` to find one.",
       .usage = true},
  };
  for (const CommandCase& c : cases) Check(c);
}

// An instance's time shows in the zone it came in, named where that is UTC
// or the local zone; the JSON form writes it back as it came.
TEST_F(CommandTest, InstanceTimesShowInTheirOwnZones) {
  morva::testing::ScopedLocalZone shanghai("Asia/Shanghai");
  const std::string groups = R"([{"region":"z0","verstr":"v1","instances":[)"
                             R"({"ctime":"2017-06-01T16:00:04+08:00","id":"i-1","status":"up"},)"
                             R"({"ctime":"2017-06-01T03:00:04.25-05:00","id":"i-2","status":"up"},)"
                             R"({"ctime":"2017-06-01T08:00:04Z","id":"i-3","status":"up"}]}])";
  const CommandCase cases[] = {
      {.words = {"instance", "demo", "--all"},
       .answers = {{"GetVexaInstances", groups}},
       .calls = {"GetVexaInstances demo region=&release_ver="},
       .out = "ID       Ctime                                   Status      Region      Verstr\n"
              "i-1      2017-06-01 16:00:04 +0800 CST           up          z0          v1\n"
              "i-2      2017-06-01 03:00:04.25 -0500 -0500      up          z0          v1\n"
              "i-3      2017-06-01 08:00:04 +0000 UTC           up          z0          v1\n\n"},
      {.words = {"instance", "demo", "--all", "--json"},
       .answers = {{"GetVexaInstances", groups}},
       .calls = {"GetVexaInstances demo region=&release_ver="},
       .out = groups + "\n"},
  };
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTest, LogSearchesThenChoosesTheForm) {
  Result<int64_t> to = timearg::humanizeTime("20161014032207");
  ASSERT_FALSE(to.err);
  const std::string found =
      R"({"records":[{"timestamp":"1","type":"stdout","instance_id":"i-1","message":"hi"}]})";
  const CommandCase cases[] = {
      {.words = {"log", "demo", "v1", "-r", "z0"},
       .answers = {{"GetLogsSearch", found}},
       .calls = {"GetLogsSearch demo v1 z0 from=&to=&instance_id=&keyword=&size=100&type="},
       .out = "hi\n"},
      // Bounds typed as local times travel as epoch milliseconds.
      {.words = {"log", "demo", "v1", "-r", "z0", "--to", "20161014032207", "--size", "5", "-k",
                 "ERR", "--type", "stderr", "--instance_id", "i-1", "--show", "detail"},
       .answers = {{"GetLogsSearch", found}},
       .calls = {"GetLogsSearch demo v1 z0 from=&to=" + std::to_string(*to) +
                 "&instance_id=i-1&keyword=ERR&size=5&type=stderr"},
       .out = "timestamp=1 type=stdout instance_id=i-1 message=hi\n"},
      // The form is judged only once the controller has answered.
      {.words = {"log", "demo", "v1", "-r", "z0", "--show", "fancy"},
       .calls = {"GetLogsSearch demo v1 z0 from=&to=&instance_id=&keyword=&size=100&type="},
       .out = "Invalid show: fancy.",
       .usage = true},
      {.words = {"log", "demo", "v1"},
       .out = "Missing `--region <region>`, run `morvactl region` to find one.",
       .usage = true},
      {.words = {"log", "demo"},
       .out = "Missing version number, please provide a version number like `v1`",
       .usage = true},
  };
  for (const CommandCase& c : cases) Check(c);
}

// The forms of --show, each aligned on tabs in the messages.
TEST_F(CommandTest, LogPrintsEachFormOfShow) {
  const std::string found =
      R"({"records":[)"
      R"({"timestamp":"t1","type":"stdout","instance_id":"i-1","message":"a\tb"},)"
      R"({"timestamp":"t2","type":"stderr","instance_id":"i-22","message":"ccc\td"}]})";
  auto logWith = [&](const std::string& show, const std::string& answer, std::string want) {
    return CommandCase{.words = {"log", "demo", "v1", "-r", "z0", "--show", show},
                       .answers = {{"GetLogsSearch", answer}},
                       .calls = {"GetLogsSearch demo v1 z0 "
                                 "from=&to=&instance_id=&keyword=&size=100&type="},
                       .out = std::move(want)};
  };
  const CommandCase cases[] = {
      logWith("simple", found, "a        b\nccc      d\n"),
      logWith("detail", found,
              "timestamp=t1 type=stdout instance_id=i-1 message=a         b\n"
              "timestamp=t2 type=stderr instance_id=i-22 message=ccc      d\n"),
      logWith("json", found,
              R"({"instance_id":"i-1","message":"a\tb","timestamp":"t1","type":"stdout"})"
              "\n"
              R"({"instance_id":"i-22","message":"ccc\td","timestamp":"t2","type":"stderr"})"
              "\n"),
      logWith(
          "bunyan", found,
          R"({"hostname":"i-1","msg":"a\tb","time":"t1","name":"stdout","pid":0,"level":20,"v":0})"
          "\n"
          R"({"hostname":"i-22","msg":"ccc\td","time":"t2","name":"stderr","pid":0,"level":20,"v":0})"
          "\n"),
      logWith("bunyan", R"({"records":[]})", "\n"),
  };
  for (const CommandCase& c : cases) Check(c);
}

// The records are held from the search until the answer has all come: texts
// of every length, and more records than one block of them holds.
TEST_F(CommandTest, LogShowsEveryRecordHeldWhateverItsSize) {
  auto logOf = [&](const std::string& show, const std::vector<std::string>& messages,
                   const std::string& member) {
    std::string answer = R"({"records":[)";
    for (const std::string& m : messages) {
      answer += answer.back() == '[' ? "" : ",";
      answer += R"({"instance_id":")" + member + R"(","message":")" + m + R"(","timestamp":")" +
                member + R"(","type":")" + member + R"("})";
    }
    answer += "]}";
    return CommandCase{.words = {"log", "demo", "v1", "-r", "z0", "--show", show},
                       .answers = {{"GetLogsSearch", answer}},
                       .calls = {"GetLogsSearch demo v1 z0 "
                                 "from=&to=&instance_id=&keyword=&size=100&type="}};
  };
  std::vector<std::string> sizes;
  for (size_t n : {0, 1, 254, 255, 256, 70000}) sizes.emplace_back(n, 'm');
  for (const std::string& member : {std::string("i"), std::string(255, 'x'), std::string()}) {
    CommandCase simple = logOf("simple", sizes, member);
    CommandCase json = logOf("json", sizes, member);
    for (const std::string& m : sizes) {
      simple.out += m + "\n";
      json.out += R"({"instance_id":")" + member + R"(","message":")" + m + R"(","timestamp":")" +
                  member + R"(","type":")" + member + "\"}\n";
    }
    Check(simple);
    Check(json);
  }
  // Some 40 MB of messages.
  std::vector<std::string> many;
  many.reserve(160000);
  for (int i = 0; i < 160000; ++i) many.push_back(std::to_string(i) + std::string(250, 'm'));
  CommandCase simple = logOf("simple", many, "i");
  for (const std::string& m : many) simple.out += m + "\n";
  Check(simple);
}

// Each group of instances is a table of its own, ended by an empty line.
TEST_F(CommandTest, InstanceGroupsAreAlignedEachOnItsOwn) {
  Check({.words = {"instance", "demo", "--all"},
         .answers =
             {{"GetVexaInstances",
               R"([{"region":"z0","verstr":"v1","instances":[)"
               R"({"id":"i-1","ctime":"2017-03-01T09:05:00.25+08:00","status":"running"},)"
               R"({"id":"i-22222222","ctime":"2017-03-01T09:05:00.25+08:00","status":"pending"}]},)"
               R"({"region":"z1","verstr":"v2","instances":[]}])"}},
         .calls = {"GetVexaInstances demo region=&release_ver="},
         .out =
             "ID              Ctime                                   Status       Region      "
             "Verstr\n"
             "i-1             2017-03-01 09:05:00.25 +0800 +0800      running      z0          v1\n"
             "i-22222222      2017-03-01 09:05:00.25 +0800 +0800      pending      z0          v1\n"
             "\n"
             "ID      Ctime      Status      Region      Verstr\n"
             "\n"});
}

// The brief and the detailed answer share the release rows, though the
// brief's releases view copies of their texts: environments of several
// regions (in byte order, the last of a repeated region kept), empty and
// absent ones, empty and absent path lists.
TEST_F(CommandTest, ReleaseRowsAreTheSameBriefOrDetailed) {
  const std::string releases =
      R"([{"verstr":"v1","image":"app:1.0","flavor":"C1M1","desc":"first",)"
      R"("health_check":{"path":"/health","timeout":3},"log_file_paths":["/var/log/a","/var/log/b"],)"
      R"("ctime":"2017-03-01T09:05:00+08:00","env":{"z1":[{"key":"B","value":"2"}],)"
      R"("global":[{"key":"A","value":"1"}],"z1":[{"key":"C","value":"<3>"}]}},)"
      R"({"verstr":"v22","image":"app:1.0","ctime":"2017-03-01T09:05:00+08:00"},)"
      R"({"verstr":"v3","env":{},"log_file_paths":[],"ctime":"2017-03-01T01:05:00Z"}])";
  const std::string table =
      "Mode:      PUBLIC\n\nReleases:\n"
      "Version      Image        Flavor      Desc       Health Check Path      "
      "Health Check Timeout      LogFilePaths                 Ctime                    Env\n"
      "v1           app:1.0      C1M1        first      /health                3                   "
      "      "
      "[/var/log/a /var/log/b]      2017-03-01 09:05:00      "
      "{\"global\":[{\"key\":\"A\",\"value\":\"1\"}],"
      "\"z1\":[{\"key\":\"C\",\"value\":\"\\u003c3\\u003e\"}]}\n"
      "v22          app:1.0                                                    0                   "
      "      "
      "[]                           2017-03-01 09:05:00      \n"
      "v3                                                                      0                   "
      "      "
      "[]                           2017-03-01 01:05:00      {}\n";
  const std::string answer = R"({"mode":"PUBLIC","releases":)" + releases + "}";
  Check({.words = {"release", "demo"},
         .answers = {{"GetVexaInfoBrief", answer}},
         .calls = {"GetVexaInfoBrief demo"},
         .out = table + "\nAdd -d params to view verbose info\n"});
  Check({.words = {"release", "demo", "-d"},
         .answers = {{"GetVexaInfoDetail", answer}},
         .calls = {"GetVexaInfoDetail demo"},
         .out = table + "\nDeploys:\nVersion      Region      Expect      Actual\n"});
  Check({.words = {"release", "demo", "--json"},
         .answers = {{"GetVexaInfoBrief", answer}},
         .calls = {"GetVexaInfoBrief demo"},
         .out =
             R"({"mode":"PUBLIC","releases":[{"verstr":"v1","desc":"first","image":"app:1.0",)"
             R"("flavor":"C1M1","network":"","health_check":{"path":"/health","timeout":3},)"
             R"("env":{"global":[{"key":"A","value":"1"}],)"
             R"("z1":[{"key":"C","value":"\u003c3\u003e"}]},)"
             R"("log_file_paths":["/var/log/a","/var/log/b"],"ctime":"2017-03-01T09:05:00+08:00"},)"
             R"({"verstr":"v22","image":"app:1.0","flavor":"","network":"",)"
             R"("health_check":{"path":"","timeout":0},"log_file_paths":null,)"
             R"("ctime":"2017-03-01T09:05:00+08:00"},)"
             R"({"verstr":"v3","image":"","flavor":"","network":"",)"
             R"("health_check":{"path":"","timeout":0},"log_file_paths":[],)"
             R"("ctime":"2017-03-01T01:05:00Z"}]})"
             "\n"});
}

TEST_F(CommandTest, ReleaseShowsAVexaOrOneRelease) {
  const std::string release =
      R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","ctime":"2017-06-01T08:00:04Z"})";
  const std::string sheet =
      "Version:                   v1\nImage:                     app:1.0\n"
      "Flavor:                    C1M1\nDesc:                      \n"
      "Health Check Path:         \nHealth Check Timeout:      0\n"
      "LogFilePaths:              []\nCtime:                     2017-06-01 08:00:04\n"
      "Env:                       \n";
  const CommandCase cases[] = {
      {.words = {"release", "demo", "v1"},
       .answers = {{"GetReleaseInfoBrief", release}},
       .calls = {"GetReleaseInfoBrief demo v1"},
       .out = sheet + "\nAdd -d params to view verbose info\n"},
      {.words = {"release", "demo", "v1", "-d"},
       .answers = {{"GetReleaseInfoDetail", R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1",)"
                                            R"("ctime":"2017-06-01T08:00:04Z","instances":)"
                                            R"([{"region":"z0","expect":2,"actual":1}]})"}},
       .calls = {"GetReleaseInfoDetail demo v1"},
       .out = sheet + "\nDeploys:\nRegion      Expect      Actual\nz0          2           1\n"},
      {.words = {"release", "demo"},
       .answers = {{"GetVexaInfoBrief", R"({"mode":"PUBLIC"})"}},
       .calls = {"GetVexaInfoBrief demo"},
       .out = "Mode:      PUBLIC\n\nReleases:\nVersion      Image      Flavor      Desc      "
              "Health Check Path      Health Check Timeout      LogFilePaths      Ctime      "
              "Env\n\nAdd -d params to view verbose info\n"},
      {.words = {"release", "demo", "-d"},
       .calls = {"GetVexaInfoDetail demo"},
       .out = "Mode:      \n\nReleases:\nVersion      Image      Flavor      Desc      "
              "Health Check Path      Health Check Timeout      LogFilePaths      Ctime      "
              "Env\n\nDeploys:\nVersion      Region      Expect      Actual\n"},
      {.words = {"release"},
       .out = "Missing vexa name, run `morvactl list` to find one.",
       .usage = true},
  };
  for (const CommandCase& c : cases) Check(c);
}

TEST_F(CommandTest, CompleteListsNamesAndStaysQuietOnFailure) {
  const CommandCase cases[] = {
      // Only names of letters, digits and "._:/@+-=," are offered, none
      // led by "-" or "=".
      {.words = {"__complete", "vexas"},
       .answers = {{"GetVexas", R"j([{"name":"demo"},{"name":"two words"},{"name":""},)j"
                                R"j({"name":"a.b_c:d/e@f+g-h=i,j"},{"name":"--local"},)j"
                                R"j({"name":"=true"},{"name":"a;b"},{"name":"$(x)"},)j"
                                R"j({"name":"caf\u00e9"},{"name":"~"},{"name":"a\u0000b"}])j"}},
       .calls = {"GetVexas"},
       .out = "demo\na.b_c:d/e@f+g-h=i,j\n"},
      {.words = {"__complete", "versions", "--", "demo"},
       .answers = {{"GetVexaInfoBrief", R"({"releases":[{"verstr":"v1"},{"verstr":"v2"}]})"}},
       .calls = {"GetVexaInfoBrief demo"},
       .out = "v1\nv2\n"},
      {.words = {"__complete", "versions"}, .out = ""},
      {.words = {"__complete", "images"},
       .answers = {{"ListImages", R"([{"name":"app","tag":"1.0"}])"}},
       .calls = {"ListImages"},
       .out = "app:1.0\n"},
      {.words = {"__complete", "nothing"}, .out = ""},
  };
  for (const CommandCase& c : cases) Check(c);
  controller().failures["ListRegions"] = errors::ErrInternalError;
  EXPECT_FALSE(Run({"__complete", "regions"}));
  EXPECT_EQ(out, "");
}

// A failed call is passed on with the command's request id, and nothing
// that follows the call is printed.
TEST_F(CommandTest, AFailedCallEndsTheCommandWithTheRequestId) {
  struct Case {
    std::vector<std::string> words;
    std::string op;
    std::string printedBefore;
  } cases[] = {
      {{"list"}, "GetVexas", ""},
      {{"region"}, "ListRegions", ""},
      {{"flavor"}, "ListFlavors", ""},
      {{"image"}, "ListImages", ""},
      {{"register", "demo"}, "CreateVexa", "Registering vexa demo...\n"},
      {{"unregister", "demo"}, "DeleteVexa", "Unregistering vexa demo...\n"},
      {{"apply", "demo"}, "ApplyVexa", ""},
      {{"unapply", "demo"}, "UnApplyVexa", ""},
      {{"deploy", "demo", "v1", "-r", "z0", "-e", "1"}, "CreateDeployment", ""},
      {{"deploy", "demo", "--all"}, "ListDeployments", ""},
      {{"deploy", "demo", "--id", "d1"}, "GetDeployment", ""},
      {{"instance", "demo", "--all"}, "GetVexaInstances", ""},
      {{"log", "demo", "v1", "-r", "z0"}, "GetLogsSearch", ""},
      {{"release", "demo"}, "GetVexaInfoBrief", ""},
      {{"release", "demo", "-d"}, "GetVexaInfoDetail", ""},
      {{"release", "demo", "v1"}, "GetReleaseInfoBrief", ""},
      {{"release", "demo", "v1", "-d"}, "GetReleaseInfoDetail", ""},
      {{"push", "app:1.0"}, "GetImageToken", ""},
      {{"pull", "app:1.0"}, "GetImageToken", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.op);
    fake = testing::FakeFactory();
    controller().failures[c.op] = errors::NewHTTPError(404, "NotFound", "demo is not found");
    Error err = Run(c.words);
    EXPECT_EQ(err.Text(), "Error NotFound: demo is not found (Request ID: req-fake-1)");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_THAT(calls()[0], ::testing::StartsWith(c.op));
    EXPECT_EQ(out, c.printedBefore);
  }
}

TEST_F(CommandTest, TheImageTokenIsAskedForTheNameWithoutItsRegistry) {
  controller().failures["GetImageToken"] = errors::ErrForbidden;
  EXPECT_TRUE(Run({"push", "ubuntu:14.04"}));
  EXPECT_TRUE(Run({"pull", "reg.example.com:5000/app:1.0"}));
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "GetImageToken image_name=ubuntu:14.04&scope=push",
                         "GetImageToken image_name=app:1.0&scope=pull",
                     }));
}

// Commands that never ask the controller.
// The root lists each command by a name and short help of its own before
// the command is built; they must be the built command's.
TEST_F(CommandTest, EachCommandListedIsTheCommandBuilt) {
  std::unique_ptr<cli::Command> root =
      rootCmd([this](const std::shared_ptr<const RootOptions>&) { return fake.Make(); });
  std::vector<std::pair<std::string, std::string>> listed, built;
  for (const cli::Command* c : root->ListedCommands()) listed.emplace_back(c->Name(), c->shortHelp);
  std::vector<std::string> hidden;
  for (const cli::Command* c : root->Commands()) {
    if (c->hidden) hidden.push_back(c->Name());
  }
  for (const cli::Command* c : root->ListedCommands()) built.emplace_back(c->Name(), c->shortHelp);
  EXPECT_EQ(listed, built);
  EXPECT_EQ(listed.size(), 17u);
  EXPECT_EQ(hidden, (std::vector<std::string>{"__complete", "completion"}));
}

TEST_F(CommandTest, CommandsWithoutAController) {
  const CommandCase cases[] = {
      {.words = {"attach", "demo", "-r", "z0", "-i", "i-1"},
       .out = "Attach is currently not supported on Windows.",
       .usage = true},
      {.words = {"completion"},
       .out = "Missing shell: bash, zsh, fish or powershell.",
       .usage = true},
  };
  for (const CommandCase& c : cases) Check(c);
  EXPECT_EQ(fake.made, 0);
  EXPECT_FALSE(Run({"completion", "bash"}));
  EXPECT_THAT(out, ::testing::HasSubstr("__complete"));
  EXPECT_EQ(Run({"completion", "tcsh"}).Text(),
            "unknown shell \"tcsh\": want bash, zsh, fish or powershell");
}

// Pull asks for the token first, then checks the daemon, then draws the
// pull's progress.
TEST_F(CommandTest, PullFetchesThroughTheDaemonWithTheToken) {
  controller().answers["GetImageToken"] =
      R"({"image_name":"reg.example.com/u/app:1.0","registry_address":"reg.example.com",)"
      R"("token":"tok"})";
  fake.daemon->ThenRespond(200, R"({"Version":"17.03.0"})");
  fake.daemon->ThenRespond(200, R"({"status":"Pulling from u/app"})"
                                "\n"
                                R"({"status":"Digest: sha256:abc"})"
                                "\n");
  Error err = Run({"pull", "app:1.0"});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(calls(), std::vector<std::string>{"GetImageToken image_name=app:1.0&scope=pull"});
  ASSERT_EQ(fake.daemon->seen.size(), 2u);
  EXPECT_EQ(fake.daemon->seen[0].path, "/v1.20/version");
  EXPECT_EQ(fake.daemon->seen[1].method + " " + fake.daemon->seen[1].path,
            "POST /v1.20/images/create");
  EXPECT_THAT(fake.daemon->seen[1].query, ::testing::HasSubstr("reg.example.com%2Fu%2Fapp"));
  EXPECT_NE(fake.daemon->seen[1].header.Get("X-Registry-Auth"), "");
  EXPECT_THAT(out, ::testing::StartsWith("Pulling from u/app\nDigest: sha256:abc\n"
                                         "Pull image `reg.example.com/u/app:1.0` succeed, total "
                                         "time elapsed "));
  EXPECT_THAT(out, ::testing::EndsWith(", run `docker image` to view the image.\n"));
}

TEST_F(CommandTest, PullStopsAtADaemonTooOld) {
  fake.daemon->ThenRespond(200, R"({"Version":"1.11.2"})");
  Error err = Run({"pull", "app:1.0"});
  EXPECT_EQ(err.Text(), "Docker version 1.11.2 not supported, please upgrade to at least 1.12");
  EXPECT_EQ(fake.daemon->seen.size(), 1u);
  EXPECT_EQ(out, "");
}

// Most commands need the client before they look at their arguments, so a
// user who is not logged in hears of that first; register and unregister
// check the name first.
TEST_F(CommandTest, WhatComesFirstWithoutAClient) {
  const Error notLoggedIn = errors::newVexaCliError(
      errors::ErrCodeNotLoggedIn, "Please login with access key/secret key first.");
  struct Case {
    std::vector<std::string> words;
    bool usageFirst;
  } cases[] = {
      {{"register"}, true},     {{"unregister"}, true}, {{"apply"}, false},
      {{"unapply"}, false},     {{"deploy"}, false},    {{"instance"}, false},
      {{"log", "demo"}, false}, {{"release"}, false},   {{"push"}, false},
      {{"pull"}, false},        {{"list"}, false},      {{"region", "z0"}, false},
      {{"flavor"}, false},      {{"image"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    fake = testing::FakeFactory();
    fake.refusal = notLoggedIn;
    Error err = Run(c.words);
    EXPECT_EQ(fake.made, c.usageFirst ? 0 : 1);
    if (c.usageFirst) {
      EXPECT_FALSE(err) << err.Text();
      EXPECT_TRUE(showsHelpOf(c.words[0])) << out;
    } else {
      EXPECT_TRUE(err.Is(notLoggedIn)) << err.Text();
      EXPECT_EQ(out, "");
    }
    EXPECT_TRUE(calls().empty());
  }
}

class LoginTest : public CommandTest {
 protected:
  LoginTest() { env = home_.Env(); }
  Result<credentials::DigestAuth> storedKeys() {
    return credentials::LoadDigestAuth("morvactl", home_.Lookup());
  }

  ScratchHome home_;
};

// The keys come from the flags, else from the two arguments; they are
// stored, then checked with a listing that uses the stored ones.
TEST_F(LoginTest, StoresTheKeysThenChecksThem) {
  struct Case {
    std::vector<std::string> words;
    std::string accessKey, secretKey;
  } cases[] = {
      {{"login", "-u", " ak-1 ", "-p", "sk-1\t"}, "ak-1", "sk-1"},
      {{"login", "ak-2", "sk-2"}, "ak-2", "sk-2"},
      {{"login", "--ak", "ak-3", "--sk", "sk-3", "ak-x", "sk-x"}, "ak-3", "sk-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1]);
    fake = testing::FakeFactory();
    Error err = Run(c.words);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(out, "login success\n");
    EXPECT_EQ(calls(), std::vector<std::string>{"ListRegions"});
    Result<credentials::DigestAuth> stored = storedKeys();
    ASSERT_FALSE(stored.err) << stored.err.Text();
    EXPECT_EQ(stored->AccessKey, c.accessKey);
    EXPECT_EQ(stored->SecretKey, c.secretKey);
  }
}

// The controller's word for bad keys is "Invalid ak sk"; any other failed
// check is the failure itself, with the request id. The keys stay stored
// either way.
TEST_F(LoginTest, AFailedCheckFailsTheLogin) {
  controller().failures["ListRegions"] = errors::NewHTTPError(401, "unauthorized", "bad signature");
  Error err = Run({"login", "ak-1", "sk-1"});
  const auto* refused = err.As<errors::vexaCliError>();
  ASSERT_NE(refused, nullptr) << err.Text();
  EXPECT_EQ(refused->ErrCode, errors::ErrCodeInvalidKeys);
  EXPECT_EQ(refused->Message, "Invalid ak sk");
  EXPECT_EQ(refused->ReqID, testing::kFakeReqId);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(storedKeys().err);

  for (const Error& failure :
       {errors::ErrInternalError, errors::NewHTTPError(401, "Unauthorized", "bad signature"),
        NewError("dial tcp 127.0.0.1:1: connect: connection refused")}) {
    controller().failures["ListRegions"] = failure;
    err = Run({"login", "ak-2", "sk-2"});
    const auto* failed = err.As<errors::rpcError>();
    ASSERT_NE(failed, nullptr) << err.Text();
    EXPECT_NE(err.Text().find("(Request ID: " + std::string(testing::kFakeReqId) + ")"),
              std::string::npos)
        << err.Text();
    EXPECT_EQ(out, "");
    EXPECT_EQ(storedKeys()->AccessKey, "ak-2");
  }
}

TEST_F(LoginTest, LogoutRemovesTheStoredKeysOnce) {
  ASSERT_FALSE(Run({"login", "ak-1", "sk-1"}));
  EXPECT_FALSE(Run({"logout"}));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(storedKeys().err);
  // Nothing left to remove is an error of its own.
  Error again = Run({"logout"});
  EXPECT_THAT(again.Text(), ::testing::StartsWith("remove "));
  EXPECT_EQ(fake.made, 1) << "logout needs no client";
}

}  // namespace
}  // namespace morva::commands
