// The real binary against a controller that lies, stops, resets, stalls
// or drips: every row must end in time, in little memory, with its exit
// status and, when it fails, one error line and no output.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "process.h"
#include "sandbox.h"
#include "scripted_server.h"
#include "server_identity.h"

namespace morva::e2e {
namespace {

const char kBinary[] = MORVA_E2E_BINARY;
constexpr int kTimeBoundSeconds = 15;
// Rows send far more than this (300 MiB and more); the sanitizers need
// room of their own on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundKiB = 200 * 1024;
#else
constexpr long kMemoryBoundKiB = 128 * 1024;
#endif

enum Scheme { Plain, Tls };
using enum After;

struct Row {
  const char* name;
  // Answers the listing. "${SELF}" and "${PLAIN}" in its bytes stand for
  // the base URLs of the answering server and of a plain http one.
  ScriptedAnswer answer;
  Scheme scheme;
  const char* timeout;  // MORVACTL_TIMEOUT, or null
  int status;
  // The error line after its time stamp, searched without letter case;
  // for a success, standard output.
  const char* want;
  // Why the row does not hold yet, when it does not: it is then skipped
  // with that reason, and runs again once the reason is gone.
  const char* pending = nullptr;
};

std::string head(const std::string& fields) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n" + fields +
         "\r\n";
}

ScriptedAnswer answer(std::string bytes, After after, std::string drip = "") {
  ScriptedAnswer a;
  a.bytes = std::move(bytes);
  a.after = after;
  a.drip = std::move(drip);
  return a;
}

ScriptedAnswer stated(const std::string& length, const std::string& body, After after) {
  return answer(head("Content-Length: " + length + "\r\n") + body, after);
}

ScriptedAnswer exact(const std::string& body) {
  return stated(std::to_string(body.size()), body, Close);
}

ScriptedAnswer chunked(const std::string& frames) {
  return answer(head("Transfer-Encoding: chunked\r\n") + frames, Close);
}

ScriptedAnswer endless(const std::string& first, const std::string& repeated) {
  return answer(head("Transfer-Encoding: chunked\r\n") + first, Drip, repeated);
}

// As endless, with no pause between the bytes.
ScriptedAnswer flood(const std::string& first, const std::string& repeated) {
  ScriptedAnswer a = endless(first, repeated);
  a.dripEvery = std::chrono::milliseconds(0);
  return a;
}

// An error answer whose JSON body opens a name that size bytes of 'a'
// fill, sent as fast as the tool reads: far more than it may hold.
ScriptedAnswer hugeError(size_t size) {
  const std::string open = R"({"error":")", close = R"("})";
  ScriptedAnswer a = answer(
      "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nConnection: close\r\n"
      "Content-Length: " +
          std::to_string(open.size() + size + close.size()) + "\r\n\r\n" + open,
      Close);
  a.fill = "a";
  a.fillSize = size;
  a.tail = close;
  return a;
}

// A JSON error answer of status.
ScriptedAnswer failing(int status, const std::string& body) {
  return answer("HTTP/1.1 " + std::to_string(status) +
                    " X\r\nContent-Type: application/json\r\nConnection: close\r\n"
                    "Content-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body,
                Close);
}

// The same in chunks that never end.
ScriptedAnswer endlessError() {
  ScriptedAnswer a = answer(
      "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
      "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n{\"error\":\"\r\n",
      Close);
  a.fill = "10\r\n" + std::string(16, 'a') + "\r\n";
  a.fillSize = a.fill.size() << 40;
  return a;
}

ScriptedAnswer redirect(const std::string& location) {
  return answer("HTTP/1.1 302 Found\r\nLocation: " + location +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                Close);
}

// A length far past what follows, and a second's wait before the end: a
// client that trusts the claim takes that long to show it.
ScriptedAnswer lie(const std::string& length, const std::string& body) {
  ScriptedAnswer a = stated(length, body, Close);
  a.hold = std::chrono::seconds(1);
  return a;
}

std::string repeat(const std::string& unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// Forty bytes that open a listing and never finish it.
const std::string kForty = R"([{"name":"tj","mode":"public","desc":"ab)";
const std::string kCut = R"([{"name":"tj")";
const std::string kList = "[" + repeat("{},", 1000);
const std::string kDeep = repeat("[", 100000) + repeat("]", 100000);
// Nested where the decoder has nothing to fill and only steps over it.
const std::string kDeepObjects =
    R"([{"name":"tj","x":)" + repeat(R"({"x":)", 100000) + "1" + repeat("}", 100000) + "}]";
const std::string kDeepLists = R"([{"name":"tj","x":)" + kDeep + "}]";

const char kEof[] = "unexpected EOF";
const char kDeadline[] = "context deadline exceeded";
const char kTooDeep[] = "depth|deep|nest";
const char kLoop[] = "stopped after 10 redirects";
const char kRefused[] = "redirect|downgrade|insecure";
const char kListing[] = R"(^Name +Mode +Desc\s*\ntj\b)";
const std::string kNotUtf8 = "[{\"name\":\"tj\xff\"}]";
const std::string kForged =
    R"({"error":"NotFound","desc":"\u001b]0;title\u0007\u001b[2J\r\n2017/01/01 00:00:00 ok"})";
const char kShownEscaped[] = R"(^Error NotFound: \\x1b\]0;title\\x07\\x1b\[2J\\r\\n2017)";
// Past its bound an error body is no JSON: its first MiB is the name.
const char kFirstMiB[] = R"(^Error \{"error":"a{64})";

// clang-format off
const Row kRows[] = {
  // name                    the listing's answer                    scheme timeout  status, want
  {"stated_40gb_sent_40",    lie("40000000000", kForty),             Plain, nullptr, 1, kEof},
  {"stated_2gb_sent_40",     lie("2000000000", kForty),              Plain, nullptr, 1, kEof},
  {"stated_1gb_short_list",  lie("1000000000", kList),               Plain, nullptr, 1, kEof},
  {"body_cut_short",         stated("100", kCut, Close),             Plain, nullptr, 1, kEof},
  {"reset_mid_body",         stated("100", kCut, Reset),             Plain, nullptr, 1, "reset"},
  {"stall_before_head",      answer("", Stall),                      Plain, "2s",    1, kDeadline},
  {"stall_after_head",       stated("100", "", Stall),               Plain, "2s",    1, kDeadline},
  {"endless_chunked_drip",   endless("1\r\n[\r\n", "3\r\n{},\r\n"),  Plain, "2s",    1, kDeadline},
  {"bad_chunk_size",         chunked("zz\r\n[]\r\n0\r\n\r\n"),       Plain, nullptr, 1, "chunk"},
  // Too deep, or of the wrong type at the second level: either way one line.
  {"deep_lists",             exact(kDeep),                           Plain, nullptr, 1, "json: "},
  {"deep_unknown_objects",   exact(kDeepObjects),                    Plain, nullptr, 1, kTooDeep},
  {"deep_unknown_lists",     exact(kDeepLists),                      Plain, nullptr, 1, kTooDeep},
  {"redirect_loop",          redirect("${SELF}/v1/vexas"),           Plain, nullptr, 1, kLoop},
  {"https_redirect_to_http", redirect("${PLAIN}/v1/vexas"),          Tls,   nullptr, 1, kRefused},
  // One value is read; what follows it is drained unread.
  {"garbage_after_json",     exact(R"([{"name":"tj"}] xx)"),         Plain, nullptr, 0, kListing},
  {"endless_after_json",     flood("f\r\n[{\"name\":\"tj\"}]\r\n", "1\r\n \r\n"), Plain, nullptr, 0, kListing},
  // What the answer says is shown, never obeyed, and costs no more than it holds.
  {"error_forges_lines",     failing(404, kForged),                  Plain, nullptr, 1, kShownEscaped},
  {"listing_not_utf8",       exact(kNotUtf8),                        Plain, nullptr, 0, kListing},
  {"error_body_300mib",      hugeError(size_t{300} << 20),           Plain, nullptr, 1, kFirstMiB},
  {"error_body_endless",     endlessError(),                         Plain, nullptr, 1, kFirstMiB},
};
// clang-format on

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

Error writeHosts(const std::filesystem::path& file, const ScriptedServer& server) {
  std::ofstream out(file);
  out << R"({"zarn-controller": ")" << server.BaseUrl() << R"(", "zarn-host": "127.0.0.1:)"
      << server.port() << "\"}\n";
  out.close();
  return out ? Error() : NewError("cannot write " + file.string());
}

class HostileController : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    // A controller in order: the login checks the keys against it and the
    // downgrading redirect points to it. After the login it must receive
    // nothing, whatever the row.
    ASSERT_FALSE(plain_.Start([](const std::string&) { return exact("[]"); }));
    ASSERT_FALSE(writeHosts(box_.work / "login.json", plain_));
    ProcessResult login = run({"--hosts_config", "login.json", "login", "-u", "AK", "-p", "SK"});
    ASSERT_EQ(login.status, 0) << login.failure << login.err;
    ASSERT_EQ(login.out, "login success\n");
    plain_.ClearReceived();
  }

  ProcessResult run(const std::vector<std::string>& args) {
    ProcessSpec spec{.program = kBinary,
                     .argv = {"morvactl"},
                     .env = BaseEnvironment(box_.home.string()),
                     .dir = box_.work.string(),
                     .stdinText = "",
                     .timeoutSeconds = kTimeBoundSeconds,
                     .memoryLimitKiB = kMemoryBoundKiB};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env.insert(spec.env.end(), env_.begin(), env_.end());
    return RunProcess(spec);
  }

  Sandbox box_;
  ScriptedServer plain_;
  std::vector<std::string> env_;
};

TEST_P(HostileController, OneClearEnd) {
  const Row& row = GetParam();
  if (row.pending != nullptr) GTEST_SKIP() << row.pending;
  std::shared_ptr<ServerIdentity> identity;
  if (row.scheme == Tls) {
    auto made = ServerIdentity::Make((box_.root / "controller.pem").string());
    ASSERT_FALSE(made.err) << made.err.Text();
    identity = *made;
    // Where a client is told which certificates to trust.
    env_.push_back("SSL_CERT_FILE=" + identity->CertificateFile());
  }
  if (row.timeout) env_.push_back(std::string("MORVACTL_TIMEOUT=") + row.timeout);
  ScriptedServer target;
  std::string plainUrl = plain_.BaseUrl();
  ASSERT_FALSE(target.Start(
      [&](const std::string&) {
        ScriptedAnswer a = row.answer;
        a.bytes =
            replaceAll(replaceAll(a.bytes, "${SELF}", target.BaseUrl()), "${PLAIN}", plainUrl);
        return a;
      },
      identity));
  ASSERT_FALSE(writeHosts(box_.work / "hosts.json", target));

  ProcessResult r = run({"--hosts_config", "hosts.json", "list"});
  target.Stop();

  ASSERT_EQ(r.failure, "") << "bounds: " << kTimeBoundSeconds << " s, " << kMemoryBoundKiB
                           << " KiB; stderr: " << r.err;
  EXPECT_EQ(r.status, row.status) << r.err;
  EXPECT_LT(r.peakKiB, kMemoryBoundKiB) << "KiB resident at the peak";
  EXPECT_EQ(plain_.Received(), std::vector<std::string>{}) << "sent in clear text";
  std::regex want(row.want, std::regex::icase);
  if (row.status == 0) {
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::regex_search(r.out, want)) << r.out;
    return;
  }
  EXPECT_EQ(r.out, "");
  // One line after its time stamp, of bounded length; the lines may be
  // too long for std::regex to match them whole.
  ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "not one error line:\n"
                                                             << r.err.substr(0, 2000);
  ASSERT_EQ(r.err.back(), '\n');
  static const std::regex stamped(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
  ASSERT_TRUE(std::regex_match(r.err.substr(0, 20), stamped)) << r.err.substr(0, 80);
  const std::string line = r.err.substr(20, r.err.size() - 21);
  EXPECT_LT(line.size(), size_t{3} << 20);
  EXPECT_TRUE(std::regex_search(line, want))
      << line.substr(0, 400) << "\nwants /" << row.want << "/";
}

INSTANTIATE_TEST_SUITE_P(hostile, HostileController, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morva::e2e
