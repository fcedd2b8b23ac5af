#include "docker/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/docker/fake_transport.h"

namespace morva::docker {
namespace {

using testing::TextBody;

// Plays written bytes onto a grid of lines the way a terminal does, for the
// few control sequences the renderer uses, so tests can look at the screen
// a user ends up seeing.
class Terminal {
 public:
  void Write(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\x1b') {
        i = escape(bytes, i);
      } else if (c == '\n') {
        ++row_;
        col_ = 0;
      } else if (c == '\r') {
        col_ = 0;
      } else {
        std::string& line = line_();
        if (line.size() <= col_) line.resize(col_ + 1, ' ');
        line[col_++] = c;
      }
    }
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out = lines_;
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  size_t row() const { return row_; }

 private:
  std::string& line_() {
    if (lines_.size() <= row_) lines_.resize(row_ + 1);
    return lines_[row_];
  }
  size_t escape(std::string_view bytes, size_t at) {
    EXPECT_EQ(bytes.substr(at, 2), "\x1b[");
    size_t end = bytes.find_first_of("ABK", at + 2);
    EXPECT_NE(end, std::string_view::npos);
    int n = std::stoi("0" + std::string(bytes.substr(at + 2, end - at - 2)));
    switch (bytes[end]) {
      case 'A':
        EXPECT_LE(size_t(n), row_) << "cursor moved above the first line";
        row_ -= n;
        break;
      case 'B':
        row_ += n;
        break;
      case 'K':
        EXPECT_EQ(n, 2);
        line_().clear();
        break;
    }
    return end;
  }

  std::vector<std::string> lines_;
  size_t row_ = 0;
  size_t col_ = 0;
};

struct Rendered {
  Error err;
  std::string output;
  Terminal screen;
};

Rendered render(std::string stream, size_t chunk = 1 << 20, Error end = ErrEOF,
                bool terminal = true) {
  Rendered run;
  TextBody body(std::move(stream), chunk, end);
  run.err = DisplayJSONMessagesStream(
      body,
      [&](std::string_view text) {
        run.output += text;
        run.screen.Write(text);
      },
      0, terminal, nullptr);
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

TEST(Progress, DrawsVeryLongMessagesWhole) {
  std::string status(3 << 20, 'x');
  Rendered run = render(R"({"status":")" + status +
                            R"(","id":"aa"})"
                            "\n",
                        4096);
  ASSERT_FALSE(run.err) << run.err.Text();
  EXPECT_EQ(run.output, "aa: " + status + "\n");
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
