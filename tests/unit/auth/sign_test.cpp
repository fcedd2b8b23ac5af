#include "auth/sign.h"

#include <gtest/gtest.h>

#include "auth/seekable.h"
#include "base/base64.h"
#include "base/io.h"
#include "unit/auth/fakes.h"

namespace morva::auth {
namespace {

using testing::StreamBody;

constexpr char kSecret[] = "secret-key";

http::Request MakeRequest(const std::string& method, const std::string& url,
                          const std::string& contentType = "", const std::string* body = nullptr,
                          int64_t contentLength = -2) {
  http::Request req;
  req.method = method;
  req.url = *http::Url::Parse(url);
  if (!contentType.empty()) req.header.Set("Content-Type", contentType);
  if (body != nullptr) {
    req.body = std::make_unique<StreamBody>(*body, nullptr);
    req.contentLength = contentLength == -2 ? static_cast<int64_t>(body->size()) : contentLength;
  }
  return req;
}

// The signature as the Authorization header carries it.
std::string Signature(http::Request& req) {
  auto digest = SignRequest(kSecret, req);
  EXPECT_FALSE(digest.err) << digest.err.Text();
  EXPECT_EQ(digest->size(), 20u);
  return Base64Encode(kURLEncoding, *digest);
}

// Expected values below are `openssl dgst -sha1 -hmac secret-key` of the
// string-to-sign written in the comment, in URL-safe base64.
TEST(SignRequestTest, SignsMethodPathHostAndContentType) {
  // "GET /v1/vexas\nHost: 127.0.0.1:3214\n\n" (36 bytes)
  auto list = MakeRequest("GET", "http://127.0.0.1:3214/v1/vexas");
  list.header.Set("X-Reqid", "not signed");
  list.header.Set("User-Agent", "not signed");
  EXPECT_EQ(Signature(list), "vv2iwubHKMYYT6TzozsaQywnIf8=");

  // The bare POST: "POST /v1/vexas/demo/apply\nHost: 127.0.0.1:3214\n
  // Content-Type: application/x-www-form-urlencoded\n\n" (96 bytes); its
  // length of 0 keeps any body out.
  const std::string ignored = "ignored";
  auto apply = MakeRequest("POST", "http://127.0.0.1:3214/v1/vexas/demo/apply",
                           "application/x-www-form-urlencoded", &ignored, 0);
  EXPECT_EQ(Signature(apply), "ru5ZKM-mBdba0SLMGaVRQDo-KKY=");
}

TEST(SignRequestTest, SignsJsonBodyAsSent) {
  // "POST /v1/vexas\nHost: 127.0.0.1:3214\nContent-Type: application/json\n\n"
  // followed by the body.
  const std::string body = R"({"desc":"a demo","mode":"public","name":"demo"})";
  for (int64_t length : {static_cast<int64_t>(body.size()), http::kUnknownLength}) {
    auto req =
        MakeRequest("POST", "http://127.0.0.1:3214/v1/vexas", "application/json", &body, length);
    EXPECT_EQ(Signature(req), "US5Od2UU1xnS42WIRVvjG3wF49U=") << "length " << length;
    EXPECT_EQ(testing::ReadBody(*req.body), body) << "the body must still be sent whole";
  }
}

TEST(SignRequestTest, SignsDecodedPathAndRawQuery) {
  // "GET /v1/A/b?b=2&a=%41\nHost: h:80\n\n": the path decoded, the query
  // neither decoded nor re-ordered.
  auto req = MakeRequest("GET", "http://h:80/v1/%41/b?b=2&a=%41");
  EXPECT_EQ(Signature(req), "C6RlseI8M0445QhHnQz4LK7k-oM=");
}

TEST(SignRequestTest, SignsKelvoHeadersSortedWithFirstValues) {
  // "GET /v1/x\nHost: h\nX-Kelvo-A: 1\nX-Kelvo-B: 2\n\n"
  auto req = MakeRequest("GET", "http://h/v1/x");
  req.header.Add("x-kelvo-b", "2");
  req.header.Add("X-Kelvo-A", "1");
  req.header.Add("X-Kelvo-A", "second values are not signed");
  req.header.Set("X-Kelvo-", "a bare prefix is not a kelvo header");
  req.header.Set("X-Kelvox", "neither is this");
  EXPECT_EQ(Signature(req), "gaACyeDdJhyCekbsB92KOSEkoiE=");
}

TEST(SignRequestTest, BodyRules) {
  const std::string body = "body";
  // "POST /v1/x\nHost: h\nContent-Type: application/octet-stream\n\n"
  auto octets = MakeRequest("POST", "http://h/v1/x", "application/octet-stream", &body);
  EXPECT_EQ(Signature(octets), "LhpZxmodRrtjQbiPzUoaDbZlyCw=");
  EXPECT_EQ(testing::ReadBody(*octets.body), "body");

  // "...Content-Type: application/octet-stream; charset=x\n\nbody"
  auto typed = MakeRequest("POST", "http://h/v1/x", "application/octet-stream; charset=x", &body);
  EXPECT_EQ(Signature(typed), "vk7qz0JH9OJVyJYkazBIwmysuL0=");

  // "POST /v1/x\nHost: h\n\n": no content type, no body, whatever the length.
  for (int64_t length : {int64_t{4}, http::kUnknownLength}) {
    auto untyped = MakeRequest("POST", "http://h/v1/x", "", &body, length);
    EXPECT_EQ(Signature(untyped), "KKYKmL2HjwIJpb6ahEOFkFL_MZ8=");
  }
}

TEST(SignRequestTest, SignsUpToSixteenMebibytes) {
  // "POST /v1/big\nHost: h\nContent-Type: application/json\n\n" and 16 MiB of x.
  const std::string big(MaxBodyLength, 'x');
  auto req = MakeRequest("POST", "http://h/v1/big", "application/json", &big);
  EXPECT_EQ(Signature(req), "7g4WboBOwXuNA7cIqblX7VAIulY=");

  const std::string tooBig = big + "x";
  auto stated = MakeRequest("POST", "http://h/v1/big", "application/json", &tooBig);
  EXPECT_TRUE(SignRequest(kSecret, stated).err.Is(ErrTooLargeBody));
  EXPECT_EQ(SignRequest(kSecret, stated).err.Text(), "too large body");

  auto unstated =
      MakeRequest("POST", "http://h/v1/big", "application/json", &tooBig, http::kUnknownLength);
  EXPECT_TRUE(SignRequest(kSecret, unstated).err.Is(ErrTooLargeBody));
  EXPECT_EQ(testing::ReadBody(*unstated.body), tooBig) << "a refused body keeps every byte";
}

TEST(SignRequestTest, ShortBodyFails) {
  const std::string body = "short";
  auto req = MakeRequest("POST", "http://h/v1/x", "application/json", &body, 10);
  EXPECT_TRUE(SignRequest(kSecret, req).err.Is(ErrUnexpectedEOF));
}

TEST(SeekableTest, CapturesOnceAndClosesTheOriginal) {
  bool closed = false;
  http::Request req;
  req.body = std::make_unique<StreamBody>("payload", &closed);
  req.contentLength = http::kUnknownLength;

  auto first = New(req);
  ASSERT_FALSE(first.err);
  EXPECT_EQ((*first)->Bytes(), "payload");
  auto again = New(req);
  ASSERT_FALSE(again.err);
  EXPECT_EQ(*again, *first) << "a seekable body is used as it is";

  EXPECT_EQ(testing::ReadBody(*req.body), "payload");
  EXPECT_FALSE(closed);
  EXPECT_FALSE(req.body->Close());
  EXPECT_TRUE(closed) << "closing the capture closes the body it replaced";
}

TEST(SeekableTest, ReadAllErrors) {
  const std::string data = "abc";
  const struct {
    bool hasBody;
    int64_t length;
    Error want;
  } cases[] = {
      {true, 0, ErrNoBody},
      {false, 3, ErrNoBody},
      {true, MaxBodyLength + 1, ErrTooLargeBody},
      {true, 4, ErrUnexpectedEOF},
  };
  for (const auto& c : cases) {
    http::Request req;
    if (c.hasBody) req.body = std::make_unique<StreamBody>(data, nullptr);
    req.contentLength = c.length;
    EXPECT_TRUE(ReadAll(req).err.Is(c.want)) << c.length;
  }
  EXPECT_EQ(ErrNoBody.Text(), "no body");

  http::Request empty;
  empty.body = std::make_unique<StreamBody>("", nullptr);
  empty.contentLength = http::kUnknownLength;
  auto got = ReadAll(empty);
  EXPECT_FALSE(got.err) << "an empty body of unstated length is just empty";
  EXPECT_EQ(*got, "");
}

}  // namespace
}  // namespace morva::auth
