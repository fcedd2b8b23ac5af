// Answers as a controller may send them, honest or not, through the real
// HTTP transport where the fault is on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/io.h"
#include "httpclient/curl_transport.h"
#include "rpc/client.h"
#include "unit/httpclient/peak_memory.h"
#include "unit/httpclient/test_server.h"

namespace morva {
namespace rpc {
namespace {

using morva::testing::PeakRise;
using morva::testing::RawServer;

struct Vexa {
  std::string Name;
  static constexpr auto JsonFields() { return json::Fields(json::Field("name", &Vexa::Name)); }
};

// A log-sized answer: records whose texts view the answer.
struct Line {
  std::string_view Text;
  static constexpr auto JsonFields() { return json::Fields(json::Field("text", &Line::Text)); }
};
struct Lines {
  std::vector<Line> Items;
  json::TextStorePtr Texts;
  static constexpr auto JsonFields() { return json::Fields(json::Field("items", &Lines::Items)); }
};

Client CurlClient() {
  auto transport = std::make_shared<httpclient::CurlTransport>();
  return Client(std::make_shared<httpclient::Client>(transport));
}

std::string Reply(std::string_view head, std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n" +
         std::string(head) + "\r\n" + std::string(body);
}

std::string Url(const RawServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/vexas";
}

// A success answer is its first JSON value: what follows, and a body cut
// short after it, are drained and not the call's concern.
TEST(AnswerTest, TheFirstValueIsTheAnswer) {
  const std::string list = R"([{"name":"tj"}])";
  struct Row {
    std::string name;
    std::string reply;
    std::string error;  // "" for success with the list decoded
  } rows[] = {
      {"trailing text", Reply("Content-Length: 18\r\n", list + " xx"), ""},
      {"trailing text, no length", Reply("", list + " xx"), ""},
      {"a second value", Reply("Content-Length: 17\r\n", list + "{}"), ""},
      {"cut short after the value", Reply("Content-Length: 100\r\n", list), ""},
      {"cut short inside the value", Reply("Content-Length: 100\r\n", R"([{"name":"t)"),
       "unexpected EOF"},
      {"a fault inside the value", Reply("Content-Length: 100\r\n", R"([{"name":"tj"} {}])"),
       "json: invalid character '{' after array element"},
      {"nothing but blanks, no length", Reply("", "  \n"), "EOF"},
  };
  Client client = CurlClient();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawServer server(row.reply);
    std::vector<Vexa> out;
    Error err = client.Call(nullptr, &out, "GET", Url(server));
    EXPECT_EQ(err.Text(), row.error);
    if (row.error.empty()) {
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].Name, "tj");
    }
  }
}

// A stated length is a hint: a peer that states far more than it sends
// gets an error, and the call's memory follows the bytes that came.
TEST(AnswerTest, ALyingLengthCostsWhatArrivedOnly) {
  std::string empties = "[";
  for (int i = 0; i < 100000; ++i) empties += "{},";
  struct Row {
    std::string name;
    std::string reply;
  } rows[] = {
      {"40 GB stated, 40 bytes sent",
       Reply("Content-Length: 40000000000\r\n", R"([{"name":"tj"},{"name":"tj"},{"name":"t)")},
      {"2 GB stated, 40 bytes sent",
       Reply("Content-Length: 2000000000\r\n", R"([{"name":"tj"},{"name":"tj"},{"name":"t)")},
      {"1 GB stated, a list of empty records that stops",
       Reply("Content-Length: 1000000000\r\n", empties)},
  };
  Client client = CurlClient();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawServer server(row.reply);
    std::vector<Vexa> out;
    PeakRise peak;
    Error err = client.Call(nullptr, &out, "GET", Url(server));
    EXPECT_EQ(err.Text(), "unexpected EOF");
    if (peak.measured()) {
      EXPECT_LT(peak.bytes(), size_t{24} << 20);
    }
  }
}

// Makes an answer of count log-sized records as it is read, so that the
// test holds nothing of it but what the call keeps.
class GeneratedBody final : public http::Body {
 public:
  explicit GeneratedBody(size_t count) : count_(count) {}
  // The answer's size in bytes.
  static size_t SizeOf(size_t count) {
    GeneratedBody body(count);
    size_t size = 0;
    char buf[1 << 16];
    for (;;) {
      Result<size_t> r = body.Read(buf, sizeof buf);
      size += r.value;
      if (r.err) return size;
    }
  }

  Result<size_t> Read(char* buf, size_t n) override {
    size_t written = 0;
    while (written < n) {
      if (pending_.empty() && !Next()) break;
      const size_t take = std::min(n - written, pending_.size());
      std::memcpy(buf + written, pending_.data(), take);
      pending_.erase(0, take);
      written += take;
    }
    if (written == 0) return Result<size_t>(0, ErrEOF);
    return written;
  }
  Error Close() override { return {}; }

 private:
  bool Next() {
    if (next_ > count_) return false;
    if (next_ == 0) {
      pending_ = R"({"items":[)";
    } else {
      pending_ = next_ > 1 ? "," : "";
      pending_ += R"({"text":"2017-06-01 08:00:00 INFO request )" + std::to_string(next_) +
                  R"( handled in 3ms status=200 on instance i-7f3a9c2b"})";
      if (next_ == count_) pending_ += "]}";
    }
    ++next_;
    return true;
  }

  size_t count_;
  size_t next_ = 0;
  std::string pending_;
};

// An honest answer past the length trusted for room, stated or not, comes
// whole, within two and a half times its size.
TEST(AnswerTest, AnHonestAnswerPastTheTrustedLengthArrivesWhole) {
  constexpr size_t kRecords = 800000;
  const size_t size = GeneratedBody::SizeOf(kRecords);
  ASSERT_GT(size, size_t{64} << 20);
  for (bool stated : {true, false}) {
    SCOPED_TRACE(stated ? "stated length" : "unstated length");
    http::Response resp;
    resp.statusCode = 200;
    resp.contentLength = stated ? static_cast<int64_t>(size) : http::kUnknownLength;
    resp.body = std::make_unique<GeneratedBody>(kRecords);
    Lines out;
    PeakRise peak;
    Error err = CallRet(nullptr, &out, resp);
    const size_t rise = peak.bytes();
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(out.Items.size(), kRecords);
    EXPECT_EQ(out.Items[0].Text.substr(0, 39), "2017-06-01 08:00:00 INFO request 1 hand");
    EXPECT_NE(out.Items.back().Text.find(" 800000 "), std::string::npos);
    if (peak.measured()) {
      EXPECT_LT(static_cast<double>(rise), 2.5 * static_cast<double>(size));
    }
  }
}

// A record whose decoding runs out of memory.
struct Hungry {};

}  // namespace
}  // namespace rpc

template <>
struct json::Codec<rpc::Hungry> {
  static Error Decode(Value&, rpc::Hungry&, const Path*) { throw std::bad_alloc(); }
};

namespace rpc {
namespace {

TEST(AnswerTest, AnAnswerTooLargeForMemoryIsAnError) {
  bool closed = false;
  class Body final : public http::Body {
   public:
    explicit Body(bool* closed) : closed_(closed) {}
    Result<size_t> Read(char* buf, size_t n) override {
      if (sent_) return Result<size_t>(0, ErrEOF);
      sent_ = true;
      std::memcpy(buf, "{}", std::min<size_t>(n, 2));
      return std::min<size_t>(n, 2);
    }
    Error Close() override {
      *closed_ = true;
      return {};
    }

   private:
    bool* closed_;
    bool sent_ = false;
  };
  http::Response resp;
  resp.statusCode = 200;
  resp.body = std::make_unique<Body>(&closed);
  Hungry out;
  EXPECT_EQ(CallRet(nullptr, &out, resp).Text(), "answer too large for memory");
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace rpc
}  // namespace morva
