#include "commands/log_follow.h"

#include <gtest/gtest.h>

namespace morva::commands {
namespace {

api::Record rec(std::string_view ts, std::string_view message) {
  return api::Record{.InstanceID = "i-1", .Message = message, .Timestamp = ts, .Type = "stdout"};
}

std::vector<std::string> messages(const std::vector<api::Record>& records) {
  std::vector<std::string> out;
  out.reserve(records.size());
  for (const auto& r : records) out.emplace_back(r.Message);
  return out;
}

// Each search overlaps the last at its newest instant, as a search from
// that instant (both bounds inclusive) does.
TEST(LogCursor, ShowsEachRecordOnceAcrossSearchesSharingAnInstant) {
  logCursor cursor;
  EXPECT_EQ(cursor.From(), "");
  const char* t1 = "2027-01-03T10:00:00.001+08:00";
  const char* t2 = "2027-01-03T02:00:00.002Z";
  const char* t3 = "2027-01-03T02:00:00.003Z";
  EXPECT_EQ(messages(cursor.TakeNew({rec(t1, "a"), rec(t2, "b"), rec(t2, "c")})),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cursor.From(), "1798941600002");
  // c again, and d at the same instant, which the last search did not see.
  EXPECT_EQ(messages(cursor.TakeNew({rec(t2, "b"), rec(t2, "c"), rec(t2, "d")})),
            std::vector<std::string>{"d"});
  EXPECT_EQ(messages(cursor.TakeNew({rec(t2, "b"), rec(t2, "d"), rec(t3, "e"), rec(t1, "late")})),
            std::vector<std::string>{"e"});
  EXPECT_EQ(cursor.From(), "1798941600003");
  // An identical record at the same instant counts once, as its twin did.
  EXPECT_TRUE(cursor.TakeNew({rec(t3, "e")}).empty());
  EXPECT_TRUE(cursor.TakeNew({}).empty());
}

TEST(LogCursor, ReadsTimesAsRFC3339OrMillisecondsAndShowsOthersOnce) {
  EXPECT_EQ(recordMillis("1798941600002"), 1798941600002);
  EXPECT_EQ(recordMillis("1970-01-01T00:00:01.5Z"), 1500);
  EXPECT_EQ(recordMillis("yesterday"), std::nullopt);
  EXPECT_EQ(recordMillis(""), std::nullopt);

  logCursor cursor;
  EXPECT_EQ(messages(cursor.TakeNew({rec("?", "odd"), rec("1000", "a")})),
            (std::vector<std::string>{"odd", "a"}));
  EXPECT_EQ(messages(cursor.TakeNew({rec("?", "odd"), rec("1001", "b")})),
            std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace morva::commands
