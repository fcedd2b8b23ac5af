/*
 * Covers the request logger, which carries a request id and collects entries, tags and user ids in
 * a set of HTTP headers. The tests of the XlogTest fixture swap the global id generator for a
 * fixed one, so whole headers can be compared. Those that need real ids stay outside the fixture.
 * The last test writes through the shared standard logger and has to put its settings back.
 */
#include "xlog/xlog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/process.h"

namespace morva::xlog {
namespace {

using std::chrono::microseconds;
using Strings = std::vector<std::string>;

TEST(ReqIdTest, EncodesProcessIdAndTime) {
  // The id follows from the process id and the time alone, so fixed inputs pin the encoding
  // character by character.
  EXPECT_EQ(encodeReqId(6700, 1500000000000000000), "LBoAAAAAFnsNEtEU");
}

TEST(ReqIdTest, FreshIdsShareTheProcessPrefix) {
  // The first four characters do not depend on the time, so an id made for time 0 yields the
  // prefix for all ids of this process.
  const std::string prefix = encodeReqId(platform::ProcessId(), 0).substr(0, 4);
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string id = defaultGenReqId();
    ASSERT_EQ(id.size(), 16u) << id;
    // These are the 64 characters of URL-safe base64, without padding.
    EXPECT_EQ(
        id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << id;
    EXPECT_EQ(id.substr(0, 4), prefix);
    seen.insert(id);
  }
  // Ids made at the same clock reading would be equal, so the test does not ask for 50 different
  // ones.
  EXPECT_GT(seen.size(), 1u);
}

class XlogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    genReqId = [] { return std::string("fixed-id-0000000"); };
  }
  // genReqId is global, and without this step later tests would go on getting the fixed id.
  void TearDown() override { genReqId = &defaultGenReqId; }
};

TEST_F(XlogTest, NewDummyHoldsOnlyItsId) {
  auto xl = Logger::NewDummy();
  EXPECT_EQ(xl->ReqId(), "fixed-id-0000000");
  EXPECT_EQ(xl->Header().entries(), (http::Header::Map{{"X-Reqid", {"fixed-id-0000000"}}}));
  EXPECT_EQ(xl->T(), DummyRecorder());
  EXPECT_TRUE(xl->Xget().empty());
}

TEST_F(XlogTest, EntriesAccumulateInOrder) {
  auto xl = Logger::NewDummy();
  // An empty list must not create the header, not even with an empty value.
  xl->Xput({});
  EXPECT_FALSE(xl->Header().Has("X-Log"));
  xl->Xput({"a", "b"});
  xl->Xlog("n=", 1, 2);
  xl->Xlogf("%s:%d", "up", 3);
  xl->Xput({"c"});
  EXPECT_EQ(xl->Xget(), (Strings{"a", "b", "n=1 2", "up:3", "c"}));
}

TEST_F(XlogTest, TimingEntries) {
  const std::string long40(40, 'e');
  // Time is cut to whole milliseconds and left out when that gives zero: 2500 microseconds become
  // ":2", 999 leave just "up". An error follows after a slash, cut to 32 characters, so long40
  // loses its last eight.
  const struct {
    std::chrono::nanoseconds elapsed;
    Error err;
    std::string want;
  } cases[] = {
      {microseconds(2500), Error(), "up:2"},
      {microseconds(400), NewError(long40), "up/" + long40.substr(0, 32)},
      {microseconds(999), Error(), "up"},
      {std::chrono::seconds(3), NewError("short"), "up:3000/short"},
  };
  auto xl = Logger::NewDummy();
  Strings want;
  for (const auto& c : cases) {
    xl->Xprof2("up", c.elapsed, c.err);
    want.push_back(c.want);
  }
  EXPECT_EQ(xl->Xget(), want);

  auto start = std::chrono::system_clock::now() - std::chrono::seconds(10);
  Error failed = NewError("late");
  xl->Xtrack("track", start, &failed);
  xl->Xprof("prof", start, Error());
  Strings got = xl->Xget();
  // The four cases above fill entries 0 to 3, so Xtrack and Xprof wrote 4 and 5. Their times come
  // from the real clock, which is why only the shape is checked.
  EXPECT_EQ(got[4].rfind("track:", 0), 0u) << got[4];
  EXPECT_EQ(got[4].substr(got[4].size() - 5), "/late");
  EXPECT_EQ(got[5].find('/'), std::string::npos) << got[5];
}

TEST_F(XlogTest, TagsJoinIntoOneValue) {
  auto xl = Logger::NewDummy();
  xl->Xtag("a", 1);
  xl->Xtag("b");
  // Tags from separate calls are joined with semicolons into one header value, whereas each user
  // id below becomes a value of its own.
  EXPECT_EQ(xl->Header().Values("X-Tag"), (Strings{"a;1;b"}));
  xl->Xuid(7);
  // The largest 32-bit unsigned number would come out as -1 if it passed through a signed int.
  xl->Xuid(4294967295u);
  EXPECT_EQ(xl->Header().Values("X-Uid"), (Strings{"7", "4294967295"}));
}

TEST_F(XlogTest, ServerLoggerSharesTheResponseHeaders) {
  http::Header withId;
  withId.Set("X-Reqid", "from-client");
  auto resp = std::make_shared<http::Header>();
  auto xl = Logger::New(resp, withId);
  EXPECT_EQ(xl->ReqId(), "from-client");
  xl->Xlog("entry");
  EXPECT_EQ(resp->Values("X-Log"), (Strings{"entry"}));
  EXPECT_EQ(resp->Get("X-Reqid"), "from-client");

  http::Header without;
  auto resp2 = std::make_shared<http::Header>();
  // When the request has no id, a new one is made and written to the request headers as well as
  // the response, so both sides show the same id.
  auto fresh = Logger::New(resp2, without);
  EXPECT_EQ(fresh->ReqId(), "fixed-id-0000000");
  EXPECT_EQ(without.Get("X-Reqid"), "fixed-id-0000000");
  EXPECT_EQ(resp2->Get("X-Reqid"), "fixed-id-0000000");

  // A spawned logger keeps the id but has headers of its own, so its entries do not reach the
  // response.
  auto child = xl->Spawn();
  EXPECT_EQ(child->ReqId(), "from-client");
  child->Xlog("child only");
  EXPECT_EQ(child->Header().entries(),
            (http::Header::Map{{"X-Log", {"child only"}}, {"X-Reqid", {"from-client"}}}));
  EXPECT_EQ(resp->Values("X-Log"), (Strings{"entry"}));
}

// This test does not use the fixture, because the fixed generator would give a and b the same id.
TEST(XlogContextTest, FindsTheStoredLoggerOrMakesANewOne) {
  auto xl = Logger::NewDummy();
  auto [ctx, cancel] = Context::WithCancel(ContextWithLogger(Context::Background(), xl));
  EXPECT_EQ(FromContextSafe(ctx), xl) << "children of the context see the logger";

  auto a = FromContextSafe(Context::Background());
  auto b = FromContextSafe(Context::Background());
  // A null context is treated like one that holds no logger.
  auto c = FromContextSafe(nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a->ReqId(), b->ReqId()) << "every call without a logger gets a new id";
  EXPECT_EQ(c->ReqId().size(), 16u);
  cancel();
}

TEST(XlogLinesTest, WriteThroughStdWithTheId) {
  std::vector<std::string> lines;
  log::Std().SetOutput([&lines](std::string_view line) {
    lines.emplace_back(line);
    return Error();
  });
  log::Std().SetFlags(log::kLevel | log::kShortFile);
  auto xl = Logger::NewDummy();
  xl->Errorf("start at %v, do at %v", 1, 2);
  int line = __LINE__ - 1;
  xl->Debug("below the level");
  // The writer refers to the local lines, so it has to be replaced before the test returns. The
  // flags go back to the standard for tests that run later.
  log::Std().SetOutput(nullptr);
  log::Std().SetFlags(log::kStdFlags);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[" + xl->ReqId() + "][ERROR] xlog_test.cpp:" + std::to_string(line) +
                          ": start at 1, do at 2\n");
}

}  // namespace
}  // namespace morva::xlog
