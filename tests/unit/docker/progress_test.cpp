#include "docker/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/terminal_screen.h"
#include "unit/docker/fake_transport.h"

namespace morva::docker {
namespace {

using testing::TextBody;

struct Rendered {
  Error err;
  std::string output;
  morva::testing::TerminalScreen screen;
};

// Draws stream on a terminal of width columns (0: of unknown width).
Rendered render(std::string stream, size_t chunk = 1 << 20, Error end = ErrEOF,
                bool terminal = true, int width = 0) {
  Rendered run{{}, {}, morva::testing::TerminalScreen(width)};
  TextBody body(std::move(stream), chunk, std::move(end));
  run.err = DrawJSONMessages(
      body,
      [&](std::string_view text) {
        run.output += text;
        run.screen.Write(text);
      },
      terminal, width, nullptr);
  return run;
}

const char kPush[] =
    R"({"status":"The push refers to repository [127.0.0.1:5000/u/app]"})"
    "\n"
    R"({"status":"Preparing","progressDetail":{},"id":"5f70bf18a086"})"
    "\n"
    R"({"status":"Preparing","progressDetail":{},"id":"9c27e219663c"})"
    "\n"
    R"({"status":"Pushing","progressDetail":{"current":512,"total":1024},"progress":"[=====>     ]     512B/1kB","id":"5f70bf18a086"})"
    "\n"
    R"({"status":"Pushed","progressDetail":{},"id":"9c27e219663c"})"
    "\n"
    R"({"status":"Pushed","progressDetail":{},"id":"5f70bf18a086"})"
    "\n"
    R"({"status":"v1: digest: sha256:4b6e size: 528"})"
    "\n"
    R"({"progressDetail":{},"aux":{"Tag":"v1","Digest":"sha256:4b6e","Size":528}})"
    "\n";

TEST(Progress, RedrawsEachLayerOnItsOwnLine) {
  Rendered run = render(kPush);
  ASSERT_FALSE(run.err) << run.err.Text();
  EXPECT_EQ(run.screen.Lines(), (std::vector<std::string>{
                                    "The push refers to repository [127.0.0.1:5000/u/app]",
                                    "5f70bf18a086: Pushed",
                                    "9c27e219663c: Pushed",
                                    "v1: digest: sha256:4b6e size: 528",
                                }));
  EXPECT_EQ(run.screen.row(), 4u) << "the cursor rests below the last line";
  // The update of the first layer while both are listed, byte for byte.
  EXPECT_NE(run.output.find("\x1b[2A\r\x1b[2K5f70bf18a086: Pushing [=====>     ]     512B/1kB\r"
                            "\x1b[2B"),
            std::string::npos);
}

// A push as the daemon streams it: its progress texts come with a bar for
// a wide terminal.
const char kWidePush[] =
    R"({"status":"The push refers to repository [127.0.0.1:5000/averylongaccount/app]"})"
    "\n"
    R"({"status":"Preparing","progressDetail":{},"id":"5f70bf18a086"})"
    "\n"
    R"({"status":"Preparing","progressDetail":{},"id":"9c27e219663c"})"
    "\n"
    R"({"status":"Waiting","progressDetail":{},"id":"0a1b2c3d4e5f"})"
    "\n"
    R"({"status":"Pushing","progressDetail":{"current":4261888,"total":31457293},"progress":"[======\u003e                                            ]  4.262MB/31.46MB","id":"5f70bf18a086"})"
    "\n"
    R"({"status":"Pushing","progressDetail":{"current":11798528,"total":31457293},"progress":"[==================\u003e                                ]   11.8MB/31.46MB","id":"9c27e219663c"})"
    "\n"
    R"({"status":"Mounted","from":"équipe/base-ñandú-image","id":"0a1b2c3d4e5f"})"
    "\n"
    R"({"status":"Pushed","progressDetail":{},"id":"5f70bf18a086"})"
    "\n";

TEST(Progress, KeepsEachLayerToOneRowOfTheTerminal) {
  const std::string repo = "The push refers to repository [127.0.0.1:5000/averylongaccount/app]";
  const std::string bar = "[==================>                                ] ";
  struct Case {
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      // Unknown: every line whole.
      {0,
       {repo, "5f70bf18a086: Pushed", "9c27e219663c: Pushing " + bar + "  11.8MB/31.46MB",
        "0a1b2c3d4e5f: (from équipe/base-ñandú-image) Mounted"}},
      {150,
       {repo, "5f70bf18a086: Pushed", "9c27e219663c: Pushing " + bar + "  11.8MB/31.46MB",
        "0a1b2c3d4e5f: (from équipe/base-ñandú-image) Mounted"}},
      // Below 110 columns the bar goes first.
      {100,
       {repo, "5f70bf18a086: Pushed", "9c27e219663c: Pushing   11.8MB/31.46MB",
        "0a1b2c3d4e5f: (from équipe/base-ñandú-image) Mounted"}},
      // Then the end of a layer's line; a line without an id wraps.
      {40,
       {"The push refers to repository [127.0.0.1", ":5000/averylongaccount/app]",
        "5f70bf18a086: Pushed", "9c27e219663c: Pushing   11.8MB/31.46MB",
        "0a1b2c3d4e5f: (from équipe/base-ñandú-i"}},
      {20,
       {"The push refers to r", "epository [127.0.0.1", ":5000/averylongaccou", "nt/app]",
        "5f70bf18a086: Pushe", "9c27e219663c: Pushi", "0a1b2c3d4e5f: (from"}},
  };
  for (const auto& c : cases) {
    Rendered run = render(kWidePush, 1 << 20, ErrEOF, true, c.width);
    ASSERT_FALSE(run.err) << run.err.Text();
    EXPECT_EQ(run.screen.Lines(), c.lines) << c.width;
    EXPECT_EQ(run.screen.row(), c.lines.size())
        << c.width << ": the cursor rests below the last line";
  }
}

TEST(Progress, SurvivesAnyReadSizeAndLineEnding) {
  std::string crlf;
  for (char c : std::string(kPush)) crlf += c == '\n' ? std::string("\r\n\n") : std::string(1, c);
  Rendered whole = render(kPush);
  for (const auto& [stream, chunk] :
       {std::pair{std::string(kPush), size_t(1)}, {crlf, size_t(7)}}) {
    Rendered run = render(stream, chunk);
    ASSERT_FALSE(run.err) << run.err.Text();
    EXPECT_EQ(run.output, whole.output);
  }
}

TEST(Progress, LineModeWritesEveryMessageAsItsOwnLine) {
  Rendered run = render(kPush, 1 << 20, ErrEOF, false);
  ASSERT_FALSE(run.err);
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_NE(run.output.find("9c27e219663c: Preparing\n5f70bf18a086: Pushing"), std::string::npos)
      << run.output;
}

TEST(Progress, ShowsFromAndIgnoresUnknownMembers) {
  Rendered run = render(
      R"({"status":"Pulling fs layer","id":"aa","extra":{"nested":[1,2,{"x":null}]},"time":12})"
      "\n"
      R"({"status":"Mounted","from":"u/base","id":"aa","progressDetail":{"current":1}})"
      "\n"
      R"({"id":"bb","status":"Waiting","progress":""})");
  ASSERT_FALSE(run.err) << run.err.Text();
  EXPECT_EQ(run.screen.Lines(),
            (std::vector<std::string>{"aa: (from u/base) Mounted", "bb: Waiting"}));
}

TEST(Progress, StopsAtTheFirstReportedError) {
  struct Case {
    const char* message;
    const char* want;
  } cases[] = {
      {R"({"errorDetail":{"code":401,"message":"unauthorized: authentication required"},"error":"unauthorized: authentication required"})",
       "Authentication is required."},
      {R"({"errorDetail":{"message":"received unexpected HTTP status: 500"},"error":"ignored"})",
       "received unexpected HTTP status: 500"},
      {R"({"error":"manifest unknown"})", "manifest unknown"},
      {R"({"errorDetail":{"code":500},"error":"blob upload invalid"})", "blob upload invalid"},
  };
  for (const auto& c : cases) {
    std::string stream = std::string(R"({"status":"Pushing","id":"aa"})") + "\n" + c.message +
                         "\n" + R"({"error":"a second error"})" + "\n" +
                         R"({"status":"never drawn"})" + "\n";
    Rendered run = render(stream);
    EXPECT_EQ(run.err.Text(), c.want) << c.message;
    EXPECT_EQ(run.screen.Lines(), std::vector<std::string>{"aa: Pushing"}) << c.message;
  }
}

TEST(Progress, ReportsBrokenStreams) {
  const std::string ok = std::string(R"({"status":"Pushing","id":"aa"})") + "\n";
  Rendered cut = render(ok + R"({"status":"Push)");
  EXPECT_EQ(cut.err.Text(), "unexpected EOF");
  EXPECT_EQ(cut.screen.Lines(), std::vector<std::string>{"aa: Pushing"});

  Rendered malformed = render(ok + "<html>502 Bad Gateway</html>\n" + ok);
  EXPECT_NE(malformed.err.Text().find("cannot decode a progress message"), std::string::npos)
      << malformed.err.Text();

  Rendered wrongType = render(R"({"status":12})"
                              "\n");
  EXPECT_TRUE(wrongType.err);

  Rendered readFailure = render(ok, 1 << 20, NewError("connection reset by peer"));
  EXPECT_EQ(readFailure.err.Text(), "connection reset by peer");
  EXPECT_EQ(readFailure.screen.Lines(), std::vector<std::string>{"aa: Pushing"});

  Rendered empty = render("");
  EXPECT_FALSE(empty.err);
  EXPECT_EQ(empty.output, "");
}

// Up to 1 MiB a message is drawn whole; a longer one, with its newline or
// still without one, ends the stream.
TEST(Progress, DrawsLongMessagesWholeUpToTheirBound) {
  const std::string open = R"({"status":")", close = R"(","id":"aa"})";
  std::string status((1 << 20) - open.size() - close.size(), 'x');
  for (size_t chunk : {4096, 1 << 20}) {
    Rendered run = render(open + status + close + "\n", chunk);
    ASSERT_FALSE(run.err) << run.err.Text();
    EXPECT_EQ(run.output, "aa: " + status + "\n");
    for (const std::string& longer : {open + status + "x" + close + "\n", open + status + status}) {
      Rendered cut = render(longer, chunk);
      EXPECT_EQ(cut.err.Text(), "a progress message of the Docker daemon is larger than 1 MiB");
      EXPECT_EQ(cut.output, "");
    }
  }
}

TEST(Progress, HandsAuxiliaryMessagesToTheirHandler) {
  TextBody body(kPush);
  std::vector<std::string> seen;
  std::string output;
  Error err = DisplayJSONMessagesStream(
      body, [&](std::string_view text) { output += text; }, 0, true,
      [&](const JSONMessage& msg) { seen.push_back(msg.Status); });
  ASSERT_FALSE(err);
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace morva::docker
