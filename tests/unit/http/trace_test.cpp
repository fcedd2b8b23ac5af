#include "http/trace.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>

#include "base/io.h"
#include "http/bytes_reader.h"
#include "http/context_body.h"
#include "http/trace_text.h"

namespace morva::http {
namespace {

using namespace std::chrono_literals;

// Serves text in reads of at most chunk bytes, then end.
class TextBody final : public Body {
 public:
  explicit TextBody(std::string text, size_t chunk = 700, Error end = ErrEOF)
      : text_(std::move(text)), chunk_(chunk), end_(std::move(end)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    size_t take = std::min({n, chunk_, text_.size() - pos_});
    if (take == 0) return Result<size_t>(0, end_);
    text_.copy(buf, take, pos_);
    pos_ += take;
    return take;
  }
  Error Close() override { return {}; }

 private:
  std::string text_;
  size_t chunk_, pos_ = 0;
  Error end_;
};

// Reads the request's body whole, as a transport sends it, then answers
// with what answer makes.
class ScriptedTransport final : public Transport {
 public:
  explicit ScriptedTransport(std::function<Result<ResponsePtr>()> answer)
      : answer_(std::move(answer)) {}
  Result<ResponsePtr> RoundTrip(Request& req) override {
    if (req.body) {
      char buf[13];
      for (;;) {
        Result<size_t> got = req.body->Read(buf, sizeof buf);
        sent.append(buf, got.value);
        if (got.err) break;
      }
    }
    return answer_();
  }
  std::string sent;

 private:
  std::function<Result<ResponsePtr>()> answer_;
};

std::function<Result<ResponsePtr>()> answering(int status, const std::string& contentType,
                                               const std::function<std::unique_ptr<Body>()>& body) {
  return [=]() -> Result<ResponsePtr> {
    auto resp = std::make_unique<Response>();
    resp->statusCode = status;
    if (!contentType.empty()) resp->header.Set("Content-Type", contentType);
    resp->body = body();
    return resp;
  };
}

std::string readAll(Body& body) {
  std::string out;
  char buf[512];
  for (;;) {
    Result<size_t> got = body.Read(buf, sizeof buf);
    out.append(buf, got.value);
    if (got.err) return out;
  }
}

// Times vary from run to run; they read "T" here.
std::string withoutTimes(const std::string& block) {
  return std::regex_replace(block, std::regex("[0-9]+\\.[0-9]{3}ms"), "T");
}

struct Traced {
  std::vector<std::string> blocks;
  std::shared_ptr<ScriptedTransport> inner;
  TraceTransport transport;

  explicit Traced(std::function<Result<ResponsePtr>()> answer)
      : inner(std::make_shared<ScriptedTransport>(std::move(answer))), transport(inner, rules()) {}

  TraceRules rules() {
    TraceRules r;
    r.showHeader = [](const std::string& name, const std::string& value) {
      return name == "Authorization" ? std::string("<hidden>") : value;
    };
    r.hidesMember = [](std::string_view name) { return name == "token"; };
    r.exchangeId = [](const Request& req) { return req.header.Get("X-Id"); };
    r.write = [this](std::string_view block) { blocks.emplace_back(block); };
    return r;
  }
};

Request request(std::string method, const std::string& url) {
  Request req;
  req.method = std::move(method);
  req.url = *Url::Parse(url);
  return req;
}

TEST(TraceTransportTest, ShowsBothSidesOnceTheAnswerIsReadAndPassesEveryByte) {
  // The first 2048 bytes of the answer end inside the two bytes of an "é".
  const std::string answer =
      "[\"" + std::string(2045, 'a') + "\xc3\xa9" + std::string(949, 'b') + "\"]";
  ASSERT_EQ(answer.size(), 3000u);
  Traced t(answering(200, "application/json; charset=utf-8",
                     [answer] { return std::make_unique<TextBody>(answer); }));
  const std::string sent = R"({"name":"demo","token":"s3cr3t"})";
  Request req = request("POST", "http://h.test/v1/vexas?x=1");
  req.header.Set("Authorization", "Kelvo ak:signature");
  req.header.Set("Content-Type", "application/json");
  req.header.Set("X-Id", "id-1");
  req.body = std::make_unique<Reader>(sent);
  req.contentLength = static_cast<int64_t>(sent.size());

  Result<ResponsePtr> res = t.transport.RoundTrip(req);
  ASSERT_FALSE(res.err) << res.err.Text();
  EXPECT_EQ(t.inner->sent, sent);
  char first[100];
  ASSERT_FALSE((*res)->body->Read(first, sizeof first).err);
  EXPECT_TRUE(t.blocks.empty()) << "written before the answer was read";
  EXPECT_EQ(std::string(first, 100) + readAll(*(*res)->body), answer);
  EXPECT_FALSE((*res)->body->Close());
  res.value.reset();

  ASSERT_EQ(t.blocks.size(), 1u);
  EXPECT_EQ(withoutTimes(t.blocks[0]),
            "* POST http://h.test/v1/vexas?x=1\n"
            "* request id: id-1\n"
            "> Authorization: <hidden>\n"
            "> Content-Type: application/json\n"
            "> X-Id: id-1\n"
            ">\n"
            "> {\"name\":\"demo\",\"token\":\"<redacted>\"}\n"
            "< 200\n"
            "< Content-Type: application/json; charset=utf-8\n"
            "<\n"
            "< [\"" +
                std::string(2045, 'a') +
                "\n"
                "< [2047 of 3000 bytes shown]\n"
                "* answered in T, done in T; 32 bytes sent, 3000 received\n");
}

TEST(TraceTransportTest, EveryWayAnExchangeEndsWritesOneBlock) {
  enum class Reading { Whole, ThreeBytesThenClose, NotAtAll };
  struct Case {
    const char* name;
    std::function<Result<ResponsePtr>()> answer;
    Reading reading;
    const char* wantAfterRequest;  // the block past its request line
  } cases[] = {
      {"no answer", [] { return Result<ResponsePtr>(NewError("dial tcp: refused")); },
       Reading::Whole, "* failed after T: dial tcp: refused; 0 bytes sent, 0 received\n"},
      {"the answer breaks off",
       answering(502, "application/json",
                 [] { return std::make_unique<TextBody>("{\"a\"", 700, NewError("reset")); }),
       Reading::Whole,
       "< 502\n< Content-Type: application/json\n<\n< {\"a\"\n"
       "* answered in T, failed after T: reset; 0 bytes sent, 4 received\n"},
      {"closed before its end",
       answering(200, "application/json", [] { return std::make_unique<TextBody>("[1,2,3]"); }),
       Reading::ThreeBytesThenClose,
       "< 200\n< Content-Type: application/json\n<\n< [1,\n"
       "* answered in T, done in T; 0 bytes sent, 3 received, the rest left unread\n"},
      {"never read", answering(204, "", [] { return std::make_unique<TextBody>(""); }),
       Reading::NotAtAll,
       "< 204\n* answered in T, done in T; 0 bytes sent, 0 received, the rest left unread\n"},
      {"not JSON, with a control character in a header",
       [] {
         auto resp =
             answering(200, "text/plain", [] { return std::make_unique<TextBody>("hello"); });
         Result<ResponsePtr> r = resp();
         (*r)->header.Set("X-Note", "a\x1b[2Jb\r");
         return r;
       },
       Reading::Whole,
       "< 200\n< Content-Type: text/plain\n< X-Note: a\\x1b[2Jb\\r\n<\n"
       "< [5 bytes of text/plain, not shown]\n"
       "* answered in T, done in T; 0 bytes sent, 5 received\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Traced t(c.answer);
    Request req = request("GET", "http://h.test/");
    Result<ResponsePtr> res = t.transport.RoundTrip(req);
    if (!res.err) {
      char buf[3];
      if (c.reading == Reading::Whole) readAll(*(*res)->body);
      if (c.reading == Reading::ThreeBytesThenClose) {
        EXPECT_EQ((*res)->body->Read(buf, sizeof buf).value, 3u);
        EXPECT_FALSE((*res)->body->Close());
      }
      res.value.reset();
    }
    ASSERT_EQ(t.blocks.size(), 1u);
    EXPECT_EQ(withoutTimes(t.blocks[0]),
              std::string("* GET http://h.test/\n") + c.wantAfterRequest);
  }
}

// Hands out nothing until it is aborted (or a while has passed).
class BlockingBody final : public AbortableBody {
 public:
  Result<size_t> Read(char*, size_t) override {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 5s, [this] { return aborted_; })) {
      return Result<size_t>(0, NewError("never aborted"));
    }
    return Result<size_t>(0, NewError("request canceled"));
  }
  Error Close() override { return {}; }
  void Abort() override {
    std::lock_guard lock(mu_);
    aborted_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool aborted_ = false;
};

TEST(TraceTransportTest, ADeadlineStillEndsATracedAnswerThatStalls) {
  Traced t(answering(200, "application/json", [] { return std::make_unique<BlockingBody>(); }));
  Request req = request("GET", "http://h.test/");
  Result<ResponsePtr> res = t.transport.RoundTrip(req);
  ASSERT_FALSE(res.err);
  auto [ctx, release] = Context::WithTimeout(Context::Background(), 50ms);
  auto body = BindToContext(ctx, std::move((*res)->body));
  char buf[8];
  EXPECT_TRUE(body->Read(buf, sizeof buf).err.Is(ErrDeadlineExceeded));
  release();
  ASSERT_EQ(t.blocks.size(), 1u);
  EXPECT_NE(t.blocks[0].find("failed after"), std::string::npos) << t.blocks[0];
}

TEST(TraceTextTest, HidesTheStringValuesOfNamedMembers) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"token":"abc","name":"n"})", R"({"token":"<redacted>","name":"n"})"},
      {"{ \"token\" :\n \"a\\\"b\" }", "{ \"token\" :\n \"<redacted>\" }"},
      {R"([{"token":"a"},{"token":"b"}])", R"([{"token":"<redacted>"},{"token":"<redacted>"}])"},
      // A value cut short by the trace's limit is hidden all the same.
      {R"({"token":"abcdef)", R"({"token":"<redacted>)"},
      {R"({"tok)", R"({"tok)"},
      // Only a member's name counts, and only a string value is hidden.
      {R"({"name":"token","token":17,"tokens":"x"})",
       R"({"name":"token","token":17,"tokens":"x"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HideJsonMembers(c.json, [](std::string_view name) { return name == "token"; }),
              c.want)
        << c.json;
  }
}

TEST(TraceTextTest, EscapesWhatATerminalWouldObey) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"plain\ttext, caf\xc3\xa9 \xe4\xb8\xad", "plain\ttext, caf\xc3\xa9 \xe4\xb8\xad"},
      {"a\x1b[2Jb\x7f", "a\\x1b[2Jb\\x7f"},
      {"one\r\ntwo", "one\\r\\ntwo"},
      {"csi \xc2\x9b"
       "31m, nbsp \xc2\xa0",
       "csi \\u009b31m, nbsp \xc2\xa0"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeTraceLine(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace morva::http
