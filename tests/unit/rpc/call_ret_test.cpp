#include <gtest/gtest.h>

#include "base/io.h"
#include "http/bytes_reader.h"
#include "rpc/client.h"

namespace morva::rpc {
namespace {

struct Vexa {
  std::string Name;
  static constexpr auto JsonFields() { return json::Fields(json::Field("name", &Vexa::Name)); }
};

// A body that reports how it was consumed.
class TrackedBody final : public http::Body {
 public:
  TrackedBody(std::string data, bool* closed, size_t* left)
      : reader_(std::move(data)), closed_(closed), left_(left) {
    *left_ = reader_.Len();
  }
  Result<size_t> Read(char* buf, size_t n) override {
    auto r = reader_.Read(buf, n);
    *left_ = reader_.Len();
    return r;
  }
  Error Close() override {
    *closed_ = true;
    return {};
  }

 private:
  http::Reader reader_;
  bool* closed_;
  size_t* left_;
};

struct Answer {
  int status;
  std::string contentType;  // "" for no header
  std::string body;
  bool stateLength = true;
};

http::Response MakeResponse(const Answer& a, bool* closed, size_t* left) {
  http::Response r;
  r.statusCode = a.status;
  if (!a.contentType.empty()) r.header.Set("Content-Type", a.contentType);
  r.contentLength = a.stateLength ? static_cast<int64_t>(a.body.size()) : http::kUnknownLength;
  r.body = std::make_unique<TrackedBody>(a.body, closed, left);
  return r;
}

TEST(CallRetTest, DecodesOnlyA200AndAlwaysDrainsTheBody) {
  const std::string json = "application/json";
  struct Case {
    Answer answer;
    std::string wantName;   // what the target holds afterwards
    int32_t wantCode;       // ErrorInfo code, 0 for success
    std::string wantError;  // Error() of the ErrorInfo
  } cases[] = {
      {{200, json, R"({"name":"demo","extra":1})"}, "demo", 0, ""},
      // Nothing to decode: the target keeps what it had.
      {{200, json, ""}, "before", 0, ""},
      // Decoded all the same, but only 200 is success.
      {{201, json, R"({"name":"made"})"}, "made", 201, "Created"},
      {{204, "", ""}, "before", 204, "No Content"},
      {{404, json, R"({"error":"NotFound","desc":"no vexa demo"})"}, "before", 404, "NotFound"},
      {{502, "text/html", "<html>bad gateway</html>"}, "before", 502, "Bad Gateway"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer.status) + " " + c.answer.body);
    bool closed = false;
    size_t left = 0;
    http::Response resp = MakeResponse(c.answer, &closed, &left);
    Vexa v{"before"};
    Error err = CallRet(nullptr, &v, resp);
    EXPECT_EQ(v.Name, c.wantName);
    EXPECT_TRUE(closed);
    EXPECT_EQ(left, 0u) << "the body was not drained";
    if (c.wantCode == 0) {
      EXPECT_FALSE(err) << err.Text();
      continue;
    }
    const auto* info = err.As<ErrorInfo>();
    ASSERT_NE(info, nullptr) << err.Text();
    EXPECT_EQ(info->HttpCode(), c.wantCode);
    EXPECT_EQ(info->Error(), c.wantError);
  }
}

TEST(CallRetTest, DecodingFailuresAreReturnedAsTheyAre) {
  bool closed = false;
  size_t left = 0;
  Vexa v;
  // An unstated length is not known to be empty, so the empty body is read
  // and ends before any value.
  http::Response empty = MakeResponse({200, "application/json", "", false}, &closed, &left);
  EXPECT_TRUE(CallRet(nullptr, &v, empty).Is(ErrEOF));

  http::Response wrongType = MakeResponse({200, "application/json", "[1]"}, &closed, &left);
  Error err = CallRet(nullptr, &v, wrongType);
  EXPECT_TRUE(err);
  EXPECT_EQ(err.As<ErrorInfo>(), nullptr);

  // Without a target nothing is read for decoding, not even a broken body.
  http::Response broken = MakeResponse({200, "application/json", "{"}, &closed, &left);
  EXPECT_FALSE(CallRet(nullptr, nullptr, broken));
}

TEST(ResponseErrorTest, TakesNameAndDescriptionFromAJsonBodyOnly) {
  const std::string json = "application/json";
  struct Case {
    Answer answer;
    std::string err, desc;
  } cases[] = {
      {{400, json, R"({"error":"InvalidArgs","desc":"bad mode"})"}, "InvalidArgs", "bad mode"},
      {{400, "application/json; charset=utf-8", R"({"error":"InvalidArgs"})"}, "InvalidArgs", ""},
      {{409, json, R"({"error":"Conflict","desc":"exists"})", false}, "Conflict", "exists"},
      // Without a string "error" the whole body is the name.
      {{500, json, R"({"desc":"x"})"}, R"({"desc":"x"})", ""},
      {{500, json, R"({"error":7,"desc":"x"})"}, R"({"error":7,"desc":"x"})", ""},
      {{500, json, R"(["error"])"}, R"(["error"])", ""},
      {{500, json, "not json"}, "not json", ""},
      {{400, json, R"({"error":"InvalidArgs","desc":12})"}, "InvalidArgs", ""},
      // Bytes that are not UTF-8 are read as U+FFFD, not shown raw.
      {{404, json, "{\"error\":\"Not\xff\",\"desc\":\"\xc3\"}"}, "Not\uFFFD", "\uFFFD"},
      // Not JSON, or nothing to read: the body is not looked at.
      {{503, "text/plain", R"({"error":"Busy"})"}, "", ""},
      {{503, "", R"({"error":"Busy"})"}, "", ""},
      {{404, json, ""}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.contentType + " " + c.answer.body);
    bool closed = false;
    size_t left = 0;
    http::Response resp = MakeResponse(c.answer, &closed, &left);
    Error err = ResponseError(resp);
    const auto* info = err.As<ErrorInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Err, c.err);
    EXPECT_EQ(info->Desc, c.desc);
    EXPECT_EQ(info->Code, c.answer.status);
  }
}

TEST(ResponseErrorTest, KeepsTheAnswersRequestIdAndLogs) {
  bool closed = false;
  size_t left = 0;
  http::Response resp =
      MakeResponse({404, "application/json", R"({"error":"NotFound"})"}, &closed, &left);
  resp.header.Add("X-Reqid", "srv-1");
  resp.header.Add("X-Reqid", "srv-2");
  resp.header.Add("X-Log", "up:2");
  resp.header.Add("X-Log", "db/timeout");
  Error err = ResponseError(resp);
  const auto* info = err.As<ErrorInfo>();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Reqid, "srv-1");
  EXPECT_EQ(info->ErrorDetail(),
            R"({"error":"NotFound","desc":"","reqid":"srv-1","details":["up:2","db/timeout"],)"
            R"("code":404})");

  ErrorInfo bare;
  bare.Code = 599;
  EXPECT_EQ(bare.ErrorDetail(), R"({"error":"","desc":"","reqid":"","details":null,"code":599})");
  EXPECT_EQ(bare.Error(), "");
}

// Up to its bound the body is decoded; one byte past it, it is no JSON
// and its first MiB is the name.
TEST(ParseErrorTest, ReadsAtMostOneMebibyte) {
  const std::string name = R"({"error":"Big","desc":"d"})";
  const std::string atBound = name + std::string((1 << 20) - name.size(), ' ');
  for (const std::string& body : {atBound, atBound + " ", atBound + std::string(8 << 20, ' ')}) {
    http::Reader reader{body};
    const auto [err, desc] = parseError(reader);
    if (body.size() == atBound.size()) {
      EXPECT_EQ(err, "Big");
      EXPECT_EQ(desc, "d");
    } else {
      EXPECT_EQ(err, atBound);
      EXPECT_EQ(desc, "");
      EXPECT_LT(body.size() - reader.Len(), (1u << 20) + (32u << 10)) << "bytes read";
    }
  }
}

TEST(ParseErrorTest, AnUnreadableBodyGivesTheReadError) {
  class Failing final : public http::Body {
   public:
    Result<size_t> Read(char*, size_t) override {
      return Result<size_t>(0, NewError("connection reset"));
    }
    Error Close() override { return {}; }
  } body;
  EXPECT_EQ(parseError(body), std::make_pair(std::string("connection reset"), std::string()));
}

}  // namespace
}  // namespace morva::rpc
