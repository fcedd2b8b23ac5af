#include "records/instance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/local_zone.h"
#include "unit/json/arrival.h"
#include "unit/json/scribbling_room.h"

namespace morva::api {
namespace {

// The times an instance's text may carry: UTC, the local zone's offset
// (named), that offset in a year it was not local, another offset, and
// fractions; each as the controller writes it, so written back unchanged.
const char* const kTimes[] = {
    "2017-06-01T08:00:00Z",        "2017-06-01T16:00:00+08:00",    "1988-06-01T12:00:00+09:00",
    "1988-06-01T11:00:00+08:00",   "2017-06-01T03:00:00.25-05:00", "2017-06-01T08:00:00.123456789Z",
    "2017-06-01T13:30:00.5+05:30",
};

std::string Listing(int count) {
  std::string text = R"([{"region":"z0","verstr":"v1","instances":[)";
  for (int i = 0; i < count; ++i) {
    text += std::string(i ? "," : "") + R"({"ctime":")" + kTimes[i % std::size(kTimes)] +
            R"(","id":"i-)" + std::to_string(i) + R"(","status":"Running"})";
  }
  return text + R"(]},{"region":"z1","verstr":"v2","instances":[]}])";
}

// A listing read as it arrives, its list moving into larger room as it
// grows, holds every instance's time as the controller sent it: shown as
// Time shows it and written back byte for byte.
TEST(Instances, ReadAsTheyArriveTheyKeepTheirTimesExactly) {
  if (!testing::kTzSetsLocalZone) GTEST_SKIP() << "TZ does not set the local zone here";
  testing::ScopedLocalZone shanghai("Asia/Shanghai");
  const std::string text = Listing(50000);
  json::testing::Arrival arrival(text, 4096);
  json::testing::ScribblingRoom room;
  VexaInstanceGroups groups;
  ASSERT_FALSE(json::UnmarshalArriving(4096, arrival, groups, &room));
  EXPECT_GT(room.passed, 0u);
  ASSERT_EQ(groups.Items.size(), 2u);
  const std::vector<VexasInstance>& instances = groups.Items[0].Instances;
  ASSERT_EQ(instances.size(), 50000u);
  for (size_t i = 0; i < instances.size(); ++i) {
    const char* sent = kTimes[i % std::size(kTimes)];
    Result<Time> t = Time::ParseRFC3339(sent);
    ASSERT_FALSE(t.err);
    ASSERT_EQ(instances[i].Ctime.String(), t->String()) << i;
    ASSERT_EQ(instances[i].ID, "i-" + std::to_string(i));
  }
  EXPECT_EQ(instances[1].Ctime.String(), "2017-06-01 16:00:00 +0800 CST");
  EXPECT_EQ(instances[2].Ctime.String(), "1988-06-01 12:00:00 +0900 CDT");
  EXPECT_EQ(instances[3].Ctime.String(), "1988-06-01 11:00:00 +0800 +0800");
  EXPECT_EQ(json::Marshal(groups), text);
}

// A time broken anywhere fails the whole listing with the time's error, as
// the listing read whole does.
TEST(Instances, ABrokenTimeFailsTheListing) {
  std::string text = Listing(20000);
  const std::string bad = "2017-06-01T08:00:00+8:00";
  text.replace(text.rfind(kTimes[0]), std::strlen(kTimes[0]), bad);
  json::testing::Arrival arrival(text, 4096);
  VexaInstanceGroups arrived;
  VexaInstanceGroups whole;
  const Error err = json::UnmarshalArriving(4096, arrival, arrived);
  EXPECT_EQ(err.Text(),
            R"(parsing time ")" + bad + R"(" as "2006-01-02T15:04:05Z07:00": bad zone offset)");
  EXPECT_EQ(json::Unmarshal(text, whole).Text(), err.Text());
}

}  // namespace
}  // namespace morva::api
