// The real binary against a controller that lies, stops, resets, stalls
// or drips: every row must end in time, in little memory, with its exit
// status and, when it fails, one error line and no output. Two more
// tables: names a shell would act on, never offered at TAB, and a registry
// token hidden from the trace, whatever name it comes under.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "misbehaving_server.h"
#include "process.h"
#include "sandbox.h"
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

ScriptedAnswer redirect(const std::string& location, const std::string& status = "302 Found") {
  return answer("HTTP/1.1 " + status + "\r\nLocation: " + location +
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
const char kOtherOrigin[] = R"(refusing the redirect to another origin, http://127\.0\.0\.1:\d+\b)";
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
  {"redirect_to_other_port", redirect("${PLAIN}/v1/vexas"),          Plain, nullptr, 1, kOtherOrigin},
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

Error writeHosts(const std::filesystem::path& file, const MisbehavingServer& server) {
  std::ofstream out(file);
  out << R"({"zarn-controller": ")" << server.BaseUrl() << R"(", "zarn-host": "127.0.0.1:)"
      << server.port() << "\"}\n";
  out.close();
  return out ? Error() : NewError("cannot write " + file.string());
}

template <class Param>
class HostileFixture : public ::testing::TestWithParam<Param> {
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
  MisbehavingServer plain_;
  std::vector<std::string> env_;
};

using HostileController = HostileFixture<Row>;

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
  MisbehavingServer target;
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

// A redirect of a request that carries a body or changes something: it is
// sent again, signed for its new target, only within its origin or over TLS
// to the same host, a 307 or 308 with the same method and body.
struct RedirectRow {
  const char* name;
  std::vector<std::string> args;  // the command
  const char* status;             // the redirect's status line
  // Where to: "${SELF}", "${TLS}" (the same host over TLS), "${PLAIN}" or
  // "${PLAIN_PORT}" (the controller logged in against, on another port).
  // Paths under /moved are answered there; the others redirected again.
  const char* location;
  bool moved;  // whether the request reaches where the redirect points
  int exit;
  const char* out;  // searched in standard output
  const char* err;  // the error line after its time stamp; null: success
};

void PrintTo(const RedirectRow& row, std::ostream* out) {
  *out << row.name;
}

const char kBuilt[] = "vexaname: demo\nverstr: v1\nimage: app:1\nflavor: C1M1\n";

// clang-format off
const RedirectRow kRedirectRows[] = {
  {"register_307_same_origin", {"register", "demo"}, "307 Temporary Redirect",
   "${SELF}/moved/v1/vexas", true, 0, "Vexa name:\t demo", nullptr},
  {"register_308_to_https", {"register", "demo"}, "308 Permanent Redirect",
   "${TLS}/moved/v1/vexas", true, 0, "Vexa name:\t demo", nullptr},
  {"deploy_308_to_https", {"deploy", "demo", "v1", "--region", "z0", "--expect", "2"},
   "308 Permanent Redirect", "${TLS}/moved/v1/vexas/demo/deployments", true, 0, "Deploy success",
   nullptr},
  {"release_config_308_to_https", {"release", "--config", "app"}, "308 Permanent Redirect",
   "${TLS}/moved/v1/vexas/demo/releases", true, 0, "Build success", nullptr},
  // The token comes through the redirect; the Docker daemon is not there.
  {"push_token_308_to_https", {"push", "app:1"}, "308 Permanent Redirect",
   "${TLS}/moved/v1/images/token?image_name=app", true, 1, "^$", "Cannot connect to the Docker daemon"},
  {"unregister_307_to_other_port", {"unregister", "demo"}, "307 Temporary Redirect",
   "${PLAIN}/v1/vexas/demo", false, 1, "Unregistering vexa demo", kOtherOrigin},
  {"register_301_to_other_host", {"register", "demo"}, "301 Moved Permanently",
   "http://localhost:${PLAIN_PORT}/v1/vexas", false, 1, "Registering vexa demo",
   R"(refusing the redirect to another origin, http://localhost:\d+\b)"},
};
// clang-format on

// The value of a request's field, or "" when it has none.
std::string field(const std::string& request, const std::string& name) {
  size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > request.find("\r\n\r\n")) return "";
  at += name.size() + 4;
  return request.substr(at, request.find("\r\n", at) - at);
}

std::string body(const std::string& request) {
  return request.substr(request.find("\r\n\r\n") + 4);
}

std::string method(const std::string& request) {
  return request.substr(0, request.find(' '));
}

using RedirectedRequest = HostileFixture<RedirectRow>;

TEST_P(RedirectedRequest, GoesOnlyWhereItsSignatureMayGo) {
  const RedirectRow& row = GetParam();
  auto identity = ServerIdentity::Make((box_.root / "controller.pem").string());
  ASSERT_FALSE(identity.err) << identity.err.Text();
  env_.push_back("SSL_CERT_FILE=" + (*identity)->CertificateFile());
  env_.push_back("DOCKER_HOST=unix://" + (box_.root / "no-docker.sock").string());
  std::filesystem::create_directories(box_.work / "app");
  std::ofstream(box_.work / "app" / "zarn.yaml") << kBuilt;

  MisbehavingServer target, tls;
  std::string location = replaceAll(replaceAll(row.location, "${PLAIN}", plain_.BaseUrl()),
                                    "${PLAIN_PORT}", std::to_string(plain_.port()));
  auto script = [&](const std::string& line) {
    if (line.find(" /moved/") != std::string::npos) return exact(R"({"deployment_id":"d-1"})");
    return redirect(
        replaceAll(replaceAll(location, "${SELF}", target.BaseUrl()), "${TLS}", tls.BaseUrl()),
        row.status);
  };
  ASSERT_FALSE(target.Start(script));
  ASSERT_FALSE(tls.Start(script, *identity));
  // By its full path, wherever the command works.
  ASSERT_FALSE(writeHosts(box_.work / "hosts.json", target));
  std::vector<std::string> args{"--hosts_config", (box_.work / "hosts.json").string()};
  args.insert(args.end(), row.args.begin(), row.args.end());
  ProcessResult r = run(args);
  target.Stop();
  tls.Stop();

  ASSERT_EQ(r.failure, "") << r.err;
  EXPECT_EQ(r.status, row.exit) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(row.out))) << r.out;
  EXPECT_EQ(plain_.Received(), std::vector<std::string>{}) << "sent to another origin";
  std::vector<std::string> first = target.Requests(), moved = tls.Requests();
  if (row.err != nullptr) {
    static const std::regex stamped(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ([^\n]*)\n)");
    std::smatch line;
    ASSERT_TRUE(std::regex_match(r.err, line, stamped)) << "not one error line:\n" << r.err;
    EXPECT_TRUE(std::regex_search(line[1].str(), std::regex(row.err, std::regex::icase)))
        << line[1];
  } else {
    EXPECT_EQ(r.err, "");
  }
  if (!row.moved) {
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(moved.size(), 0u);
    return;
  }
  // The request sent again is the first one, signed anew for its new target.
  ASSERT_GE(first.size(), 1u);
  MisbehavingServer& at = std::string(row.location).rfind("${TLS}", 0) == 0 ? tls : target;
  if (&at == &target) moved = {first.begin() + 1, first.end()};
  ASSERT_EQ(moved.size(), 1u) << "the redirected request, once";
  EXPECT_EQ(method(moved[0]), method(first[0]));
  EXPECT_EQ(body(moved[0]), body(first[0]));
  if (method(first[0]) != "GET") {
    EXPECT_NE(body(moved[0]), "");
  }
  EXPECT_EQ(field(moved[0], "Host"), "127.0.0.1:" + std::to_string(at.port()));
  EXPECT_TRUE(std::regex_match(field(moved[0], "Authorization"),
                               std::regex("Kelvo AK:[-_A-Za-z0-9]{27}=")));
  EXPECT_NE(field(moved[0], "Authorization"), field(first[0], "Authorization"));
}

INSTANTIATE_TEST_SUITE_P(hostile, RedirectedRequest, ::testing::ValuesIn(kRedirectRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The real binary in box against hosts.json, signing with keys from the
// environment, with more variables.
ProcessSpec keyedRun(const Sandbox& box, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
  ProcessSpec spec{.program = kBinary,
                   .argv = {"morvactl", "--hosts_config", "hosts.json"},
                   .env = BaseEnvironment(box.home.string()),
                   .dir = box.work.string(),
                   .stdinText = "",
                   .timeoutSeconds = kTimeBoundSeconds};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env.insert(spec.env.end(), {"MORVACTL_ACCESS_KEY=AK", "MORVACTL_SECRET_KEY=SK"});
  spec.env.insert(spec.env.end(), env.begin(), env.end());
  return spec;
}

// Names a shell would act on, in each listing the value command asks for
// at TAB: only the plain ones are printed.
struct NameRow {
  const char* name;
  std::vector<std::string> source;  // the value command's arguments
  const char* answer;
  const char* want;
};

const NameRow kNameRows[] = {
    {"vexas",
     {"vexas"},
     R"j([{"name":"$(touch pwned)"},{"name":"a;b"},{"name":"--local"},{"name":"shop"}])j",
     "shop\n"},
    {"versions",
     {"versions", "--", "shop"},
     R"j({"releases":[{"verstr":"`id`"},{"verstr":"v1"},{"verstr":"v2>x"},{"verstr":"=v3"}]})j",
     "v1\n"},
    {"regions", {"regions"}, R"j([{"name":"z0"},{"name":"z1|x"},{"name":"z\u00e9"}])j", "z0\n"},
    {"images",
     {"images"},
     R"j([{"name":"web","tag":"1.0"},{"name":"web","tag":"1.0 x"},{"name":"~","tag":"1"}])j",
     "web:1.0\n"},
};

void PrintTo(const NameRow& row, std::ostream* out) {
  *out << row.name;
}

class HostileNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(HostileNames, OnlyPlainNamesAreOffered) {
  Sandbox box;
  MisbehavingServer server;
  ASSERT_FALSE(server.Start([&](const std::string&) { return exact(GetParam().answer); }));
  ASSERT_FALSE(writeHosts(box.work / "hosts.json", server));
  std::vector<std::string> args = {"__complete"};
  args.insert(args.end(), GetParam().source.begin(), GetParam().source.end());
  ProcessResult r = RunProcess(keyedRun(box, args));
  server.Stop();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().want);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(server.Received().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(hostile, HostileNames, ::testing::ValuesIn(kNameRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The registry token of an image-token answer, under each name the decoder
// takes for it: the MORVACTL_DEBUG=api trace never shows it.
struct TokenRow {
  const char* name;
  const char* member;  // as the answer writes it
};

const TokenRow kTokenRows[] = {
    {"exact", "token"},
    {"capital", "Token"},
    {"upper", "TOKEN"},
    {"escaped", R"(tok\u0065n)"},
    {"escaped_upper", R"(\u0054OK\u0045N)"},
};

void PrintTo(const TokenRow& row, std::ostream* out) {
  *out << row.name;
}

class HostileTokenTrace : public ::testing::TestWithParam<TokenRow> {};

TEST_P(HostileTokenTrace, TheTraceHidesTheToken) {
  const std::string secret = "registry-pass-5ecret";
  Sandbox box;
  MisbehavingServer server;
  ASSERT_FALSE(server.Start([&](const std::string&) {
    return exact(R"({"image_name":"web","registry_address":"reg.test",")" +
                 std::string(GetParam().member) + R"(":")" + secret + R"("})");
  }));
  ASSERT_FALSE(writeHosts(box.work / "hosts.json", server));
  // No daemon: the command ends once the token has come.
  ProcessResult r = RunProcess(keyedRun(
      box, {"pull", "web:1.0"},
      {"MORVACTL_DEBUG=api", "DOCKER_HOST=unix://" + (box.root / "no-daemon.sock").string()}));
  server.Stop();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(server.Received(),
            std::vector<std::string>{"GET /v1/images/token?image_name=web%3A1.0&scope=pull"});
  EXPECT_NE(r.err.find("\"" + std::string(GetParam().member) + R"(":"<redacted>"})"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(hostile, HostileTokenTrace, ::testing::ValuesIn(kTokenRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morva::e2e
