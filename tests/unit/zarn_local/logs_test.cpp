#include "api_client.h"
#include "record_json.h"

namespace morva::zarnlocal {
namespace {

using Json = nlohmann::ordered_json;

class LogsTest : public ControllerTest {
 protected:
  Json Search(const std::string& query, const std::string& region = "z0") {
    return Ok("GET", "/v1/vexas/demo/releases/v1/regions/" + region + "/logs/search?" + query);
  }
  static std::string Q(const std::string& from, const std::string& instance,
                       const std::string& keyword, const std::string& size, const std::string& to,
                       const std::string& type) {
    return "from=" + from + "&instance_id=" + instance + "&keyword=" + keyword + "&size=" + size +
           "&to=" + to + "&type=" + type;
  }
};

// 2017-06-01T08:00:00Z in epoch milliseconds.
constexpr int64_t kStart = 1496304000000;

TEST_F(LogsTest, DeploysWriteRecordsPerInstance) {
  MakeRelease();
  Deploy("demo", "v1", "z0", 2);  // at 08:00:03
  Json all = Search(Q("", "", "", "", "", ""));
  ASSERT_EQ(all["records"].size(), 8u);
  EXPECT_EQ(all["records"][0].dump(),
            R"x({"instance_id":"demo-v1-000002","message":"Starting app:1.0 as demo-v1-000002 )x"
            R"x((release v1, region z0, flavor C1M1)","timestamp":"2017-06-01T08:00:03.000Z",)x"
            R"x("type":"stdout"})x");
  // One line of each instance carries tab-separated cells.
  EXPECT_EQ(all["records"][3]["message"], "GET /\t200\t3ms");
  EXPECT_EQ(Search(Q("", "", "", "", "", ""), "z1")["records"], Json::array());
}

TEST_F(LogsTest, HonoursEveryFilter) {
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PRIVATE"})");
  Ok("POST", "/v1/vexas/demo/releases", R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1"})");
  Deploy("demo", "v1", "z0", 2);  // 4 records per instance from 08:00:03, 10 ms apart per instance
  const std::string t = std::to_string(kStart + 3000);
  const std::string t12 = std::to_string(kStart + 3012);
  const struct {
    std::string query;
    size_t hits;
  } cases[] = {
      {Q("", "", "", "", "", ""), 8},
      {Q("", "", "", "", "", "0"), 8},
      {Q("", "", "", "", "", "stderr"), 2},  // no health check configured
      {Q("", "", "", "", "", "stdout"), 6},
      {Q("", "demo-v1-000003", "", "", "", ""), 4},
      {Q("", "", "Listening", "", "", ""), 2},
      {Q("", "", "listening", "", "", ""), 0},  // case matters
      {Q("", "", "%09200%09", "", "", ""), 2},  // a tab, escaped
      {Q("", "", "", "3", "", ""), 3},
      {Q(t12, "", "", "", "", ""), 2},  // the second instance's last two
      {Q("", "", "", "", t, ""), 1},    // both bounds hold
      {Q(t, "", "", "", t, ""), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Search(c.query)["records"].size(), c.hits) << c.query;
  }
}

TEST_F(LogsTest, RefusesBadSearches) {
  MakeRelease();
  const char* bad[] = {"from=yesterday",   "to=1.5",     "size=0",     "size=-1",
                       "size=99999999999", "type=stdin", "keyword=%zz"};
  for (const char* q : bad) {
    EXPECT_EQ(
        Refusal("GET", std::string("/v1/vexas/demo/releases/v1/regions/z0/logs/search?") + q).first,
        400)
        << q;
  }
  EXPECT_EQ(Refusal("GET", "/v1/vexas/demo/releases/v9/regions/z0/logs/search").first, 404);
  EXPECT_EQ(Refusal("GET", "/v1/vexas/demo/releases/v1/regions/mars/logs/search").first, 404);
  // Generated records are bounded too: a search reads all of them.
  EXPECT_TRUE(lc.SeedLogs(kAlice, "demo", "v1", "z0", 18'446'744'073'709'551'615u));
  EXPECT_TRUE(lc.SeedLogs(kAlice, "demo", "v1", "z0", 100'000'001));
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(lc.SeedLogs(kAlice, "demo", "v1", "z0", 10'000'000));
  EXPECT_TRUE(lc.SeedLogs(kAlice, "demo", "v1", "z0", 1));
}

TEST_F(LogsTest, ServesAMillionGeneratedRecords) {
  MakeRelease();
  Deploy("demo", "v1", "z0", 1);
  ASSERT_FALSE(lc.SeedLogs(kAlice, "demo", "v1", "z0", 1'000'000));
  HttpAnswer a =
      Send(lc, kAlice, "GET",
           "/v1/vexas/demo/releases/v1/regions/z0/logs/search?" + Q("", "", "", "2000000", "", ""));
  ASSERT_EQ(a.status, 200);
  Json all = Json::parse(a.body);
  ASSERT_EQ(all["records"].size(), 1'000'004u);
  // The instance's own records come first, then the generated ones in order.
  EXPECT_EQ(all["records"][4]["message"],
            "seeded record 0: the quick brown fox jumps over the lazy dog");
  EXPECT_EQ(all["records"][4]["instance_id"], "demo-v1-000002");
  EXPECT_EQ(all["records"][13]["type"], "stderr");
  // Filters apply to generated records as well.
  EXPECT_EQ(Search(Q("", "", "record+99999%3A", "", "", ""))["records"].size(), 1u);
}

// Generated records are written from a message and a time kept from one
// record to the next: their numbers gain digits and their times cross
// seconds as the formatting of each one alone would have them.
TEST_F(LogsTest, GeneratedRecordsAreEachWrittenInFull) {
  testing::LocalControllerOptions o;
  o.utcOffset = "-05:30";
  StartWith(o);
  MakeRelease();
  ASSERT_FALSE(lc.SeedLogs(kAlice, "demo", "v1", "z0", 2'500));
  Json all = Search(Q("", "", "", "5000", "", ""));
  ASSERT_EQ(all["records"].size(), 2'500u);
  auto first = ParseTime(all["records"][0]["timestamp"].get<std::string>());
  ASSERT_FALSE(first.err);
  int64_t startMs = first.value / 1'000'000;
  for (size_t i = 0; i < 2'500; ++i) {
    const Json& rec = all["records"][i];
    ASSERT_EQ(rec["message"], "seeded record " + std::to_string(i) +
                                  ": the quick brown fox jumps over the lazy dog")
        << i;
    ASSERT_EQ(rec["timestamp"], FormatTimeMillis(startMs + static_cast<int64_t>(i), -330)) << i;
    ASSERT_EQ(rec["type"], i % 10 == 9 ? "stderr" : "stdout") << i;
  }
}

// Records far longer than most come whole in the answer's chunks, their
// escapes written the controller's way.
TEST_F(LogsTest, LongRecordsWithEscapesComeWhole) {
  const std::string image = std::string(3000, '<') + "\"q\\\t&>\xc3\xa9:1.0";
  Ok("POST", "/v1/vexas", R"({"name":"demo","mode":"PRIVATE"})");
  Ok("POST", "/v1/vexas/demo/releases",
     Json{{"verstr", "v1"}, {"image", image}, {"flavor", "C1M1"}}.dump());
  Deploy("demo", "v1", "z0", 3);
  HttpAnswer a = Send(
      lc, kAlice, "GET",
      "/v1/vexas/demo/releases/v1/regions/z0/logs/search?" + Q("", "", "Starting", "", "", ""));
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.Header("Transfer-Encoding"), "chunked");
  Json all = Json::parse(a.body);
  ASSERT_EQ(all["records"].size(), 3u);
  std::string escaped;
  for (int i = 0; i < 3000; ++i) escaped += "\\u003c";
  escaped += "\\\"q\\\\\\t\\u0026\\u003e\xc3\xa9:1.0";
  for (int i = 0; i < 3; ++i) {
    std::string id = "demo-v1-00000" + std::to_string(i + 2);
    EXPECT_EQ(all["records"][i]["message"],
              "Starting " + image + " as " + id + " (release v1, region z0, flavor C1M1)");
    EXPECT_NE(a.body.find("\"message\":\"Starting " + escaped + " as " + id), std::string::npos)
        << id;
  }
}

}  // namespace
}  // namespace morva::zarnlocal
