// The texts of the controller's answers through the real binary: bytes
// that are not UTF-8, and the terminal's control sequences, in records,
// error bodies and log messages, as the terminal gets them.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "misbehaving_server.h"
#include "tool_run.h"

namespace morva::e2e {
namespace {

const std::string kFFFD = "\xef\xbf\xbd";

struct Row {
  const char* name;
  std::vector<std::string> args;
  int status;        // of the answer
  std::string body;  // a JSON body
  std::string out;   // standard output, exactly
  // For a failure, the error line between its time stamp and " (Request ID: ...)".
  std::string error;
};

std::string records(const std::vector<std::string>& messages) {
  std::string body = R"({"records":[)";
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) body += ',';
    body += R"({"instance_id":"i-1","message":")" + messages[i] +
            R"(","timestamp":"2017-06-01T08:00:03.000Z","type":"stdout"})";
  }
  return body + "]}";
}

const std::vector<std::string> kLog = {"log", "demo", "v1", "--region", "z0"};

// A vexa's count releases, the one at broken with a variable's key that is
// not a text.
std::string releases(int count, int broken) {
  std::string body = R"({"mode":"PUBLIC","releases":[)";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) body += ',';
    body += R"({"verstr":"v)" + n + R"(","image":"app:)" + n +
            R"(","health_check":{"path":"/h","timeout":3},"log_file_paths":["/var/log/a"],)" +
            R"("env":{"z0":[{"key":)" + (i == broken ? "7" : R"("MODE")") +
            R"(,"value":"prod"}]},"ctime":"2017-06-01T08:00:00+08:00"})";
  }
  return body + "]}";
}
const std::string kBrokenKey =
    R"(json: cannot unmarshal number 7 into "releases.env.key" (string))";

const Row kRows[] = {
    // One bad byte in one message costs that byte, not the search.
    {"log_bad_byte", kLog, 200, records({"ok", "bad \xff byte", "cut \xe2\x82"}),
     "ok\nbad " + kFFFD + " byte\ncut " + kFFFD + kFFFD + "\n", ""},
    {"log_bad_byte_json",
     {"log", "demo", "v1", "--region", "z0", "--show", "json"},
     200,
     records({"a\xc3"}),
     R"({"instance_id":"i-1","message":"a)" + kFFFD +
         R"(","timestamp":"2017-06-01T08:00:03.000Z","type":"stdout"})"
         "\n",
     ""},
    {"listing_bad_byte_in_a_name",
     {"list"},
     200,
     R"([{"name":"t)"
     "\xff"
     R"(j","mode":"public"}])",
     "Name      Mode        Desc\nt" + kFFFD + "j       public      \n",
     ""},
    // A title, a cleared screen and a forged line stay visible escapes on
    // the one error line.
    {"error_line_controls",
     {"list"},
     404,
     R"({"error":"NotFound","desc":"\u001b]0;pwned\u0007\u001b[2J\r\n2017/01/01 forged\u007f"})",
     "",
     R"(Error NotFound: \x1b]0;pwned\x07\x1b[2J\r\n2017/01/01 forged\x7f)"},
    // A body that is not JSON is the name, shown as one line too.
    {"error_body_not_json_controls",
     {"list"},
     502,
     "<h1>\x1b[2J\r\nBad</h1>\n",
     "",
     R"(Error <h1>\x1b[2J\r\nBad</h1>\n: <h1>\x1b[2J\r\nBad</h1>\n)"},
    // C1 controls in UTF-8, also in the readable message of the name.
    {"error_line_c1_controls",
     {"list"},
     500,
     R"({"error":"a\u009b31m\u0085b"})",
     "",
     R"(Error a\u009b31m\u0085b: a\u009b31m\u0085b)"},
    // A clipboard write in a cell is shown, and aligned as shown.
    {"table_cell_controls",
     {"list"},
     200,
     R"([{"name":"\u001b]52;c;cHduZWQ=\u0007","mode":"pub\tlic"},{"name":"é","mode":"x\ny"}])",
     "Name                        Mode      Desc\n"
     "\\x1b]52;c;cHduZWQ=\\x07      pub       lic      \n"
     "é                           x\\ny      \n",
     ""},
    // Messages are the application's output, sent on as they are.
    {"log_message_controls", kLog, 200, records({R"(\u001b[31mred\u001b[0m\r)"}),
     "\x1b[31mred\x1b[0m\r\n", ""},
    // A release broken late in a long list, read after the list has moved
    // and the answer's first pieces have gone: its error, and nothing of
    // the releases before it, in either form.
    {"release_broken_late",
     {"release", "demo"},
     200,
     releases(30000, 29000),
     "",
     "Error " + kBrokenKey + ": " + kBrokenKey},
    {"release_broken_late_json",
     {"release", "demo", "--json"},
     200,
     releases(30000, 29000),
     "",
     "Error " + kBrokenKey + ": " + kBrokenKey},
    // An error body is decoded all the same, not shown raw as the name.
    {"error_body_bad_byte",
     {"list"},
     404,
     R"({"error":"NotFound","desc":"no )"
     "\xed\xa0\x80"
     R"("})",
     "",
     "Error NotFound: no " + kFFFD + kFFFD + kFFFD},
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

class AnswerText : public ::testing::TestWithParam<Row> {};

TEST_P(AnswerText, ReachesTheTerminalAsItShould) {
  const Row& row = GetParam();
  MisbehavingServer server;
  const std::string head = "HTTP/1.1 " + std::to_string(row.status) +
                           " X\r\nContent-Type: application/json\r\nConnection: close\r\n"
                           "Content-Length: " +
                           std::to_string(row.body.size()) + "\r\n\r\n";
  ASSERT_FALSE(server.Start([&](const std::string&) {
    ScriptedAnswer a;
    a.bytes = head + row.body;
    return a;
  }));
  Sandbox box;
  {
    std::ofstream hosts(box.work / "hosts.json");
    hosts << R"({"zarn-controller": ")" << server.BaseUrl() << R"("})";
  }
  std::vector<std::string> args = {"--hosts_config", "hosts.json"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  ProcessSpec spec = ToolRun(box, args);
  spec.env.emplace_back("MORVACTL_ACCESS_KEY=AK");
  spec.env.emplace_back("MORVACTL_SECRET_KEY=SK");
  ProcessResult r = RunProcess(spec);
  ASSERT_EQ(r.failure, "");
  EXPECT_EQ(r.out, row.out);
  if (row.error.empty()) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return;
  }
  EXPECT_EQ(r.status, 1);
  std::smatch line;
  static const std::regex stamped(
      R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ([^\n]*) \(Request ID: [A-Za-z0-9_-]+\)\n)");
  ASSERT_TRUE(std::regex_match(r.err, line, stamped)) << "not one error line:\n" << r.err;
  EXPECT_EQ(line[1].str(), row.error);
}

INSTANTIATE_TEST_SUITE_P(answers, AnswerText, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morva::e2e
