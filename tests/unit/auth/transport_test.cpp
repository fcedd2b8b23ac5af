#include "auth/transport.h"

#include <gtest/gtest.h>

#include "auth/seekable.h"
#include "http/bytes_reader.h"
#include "unit/auth/fakes.h"

namespace morva::auth {
namespace {

http::Request JsonPost(const std::string& body) {
  http::Request req;
  req.method = "POST";
  req.url = *http::Url::Parse("http://127.0.0.1:3214/v1/vexas");
  req.header.Set("Content-Type", "application/json");
  req.body = std::make_unique<testing::StreamBody>(body, nullptr);
  req.contentLength = static_cast<int64_t>(body.size());
  return req;
}

TEST(TransportTest, SetsAuthorizationAndSendsTheWholeBody) {
  auto inner = std::make_shared<testing::RecordingTransport>();
  Transport t(Mac{"access-key", "secret-key"}, inner);
  const std::string body = R"({"desc":"a demo","mode":"public","name":"demo"})";
  auto req = JsonPost(body);
  req.header.Set("Authorization", "stale");

  auto resp = t.RoundTrip(req);
  ASSERT_FALSE(resp.err) << resp.err.Text();
  EXPECT_EQ((*resp)->statusCode, 200);
  EXPECT_EQ(inner->authorization, "Kelvo access-key:US5Od2UU1xnS42WIRVvjG3wF49U=");
  EXPECT_EQ(inner->body, body);
  EXPECT_EQ(t.NestedObject(), inner.get());
}

TEST(TransportTest, SendsNothingWhenSigningFails) {
  auto inner = std::make_shared<testing::RecordingTransport>();
  Transport t(Mac{"ak", "sk"}, inner);
  auto req = JsonPost("short");
  req.contentLength = 100;
  auto resp = t.RoundTrip(req);
  EXPECT_TRUE(resp.err.Is(ErrUnexpectedEOF));
  EXPECT_EQ(inner->calls, 0);
}

TEST(TransportTest, NoBodyPastSixteenMebibytesIsSentWhateverItsKind) {
  // The RPC layer hands JSON over already in memory; other bodies arrive
  // as streams of stated or unstated length.
  enum Kind { kInMemory, kStated, kUnstated };
  for (Kind kind : {kInMemory, kStated, kUnstated}) {
    for (int64_t size : {MaxBodyLength, MaxBodyLength + 1}) {
      auto inner = std::make_shared<testing::RecordingTransport>();
      Transport t(Mac{"ak", "sk"}, inner);
      const std::string body(static_cast<size_t>(size), 'x');
      auto req = JsonPost(body);
      if (kind == kInMemory) {
        req.body = std::make_unique<http::Reader>(body);
      } else {
        req.body = std::make_unique<testing::StreamBody>(body, nullptr, 64 << 10);
      }
      if (kind == kUnstated) req.contentLength = http::kUnknownLength;

      auto resp = t.RoundTrip(req);
      if (size == MaxBodyLength) {
        EXPECT_FALSE(resp.err) << kind << ": " << resp.err.Text();
        EXPECT_EQ(inner->body.size(), body.size()) << kind;
      } else {
        EXPECT_EQ(resp.err.Text(), "too large body") << kind;
        EXPECT_EQ(inner->calls, 0) << kind;
      }
    }
  }
}

TEST(TransportTest, PassesInnerErrorsThrough) {
  auto inner = std::make_shared<testing::RecordingTransport>();
  inner->fail = NewError("connection refused");
  Transport t(Mac{"ak", "sk"}, inner);
  auto req = JsonPost("{}");
  EXPECT_TRUE(t.RoundTrip(req).err.Is(inner->fail));
}

}  // namespace
}  // namespace morva::auth
