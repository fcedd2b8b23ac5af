#include "api/log_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/codec.h"
#include "unit/json/arrival.h"

namespace morva::api {
namespace {

using json::testing::Arrival;

// What a sink was handed, each record written as its JSON.
class takenRecords final : public LogRecordSink {
 public:
  void Restart() override {
    records.clear();
    ++restarts;
  }
  void Take(const Record& record) override { records.push_back(json::Marshal(record)); }

  std::vector<std::string> records;
  int restarts = 0;
};

struct Outcome {
  std::string error;
  std::vector<std::string> records;
};

Outcome recordByRecord(const std::string& text, size_t chunk) {
  Arrival arrival(text, chunk);
  takenRecords taken;
  Error err = DecodeLogRecords(text.size(), arrival, taken);
  return {err ? err.Text() : "", taken.records};
}

// The record list the same text decodes into.
Outcome asList(const std::string& text, size_t chunk) {
  Arrival arrival(text, chunk);
  LogSearchRet ret;
  Error err = json::UnmarshalArriving(text.size(), arrival, ret);
  Outcome o{err ? err.Text() : "", {}};
  for (const Record& r : ret.Records) o.records.push_back(json::Marshal(r));
  return o;
}

std::string recordText(int i, const std::string& message) {
  return R"({"instance_id":"i-)" + std::to_string(i % 7) + R"(","message":")" + message +
         R"(","timestamp":")" + std::to_string(1000 + i) + R"(","type":"stdout"})";
}

// Answers of several megabytes, so that their text comes in many pieces
// and the pieces read are let go while records are still being read.
std::string manyRecords(int count, const std::string& extra = "") {
  std::string text = R"({"records":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += recordText(i, "line " + std::to_string(i) + R"( with \"quotes\", \\ and \u00e9)");
    if (i == count / 2) text += "," + recordText(i, std::string(3 << 20, 'x') + R"(\t)");
  }
  return text + "]" + extra + "}";
}

TEST(LogRecordStream, HandsOnWhatTheRecordListHoldsHoweverTheTextArrives) {
  const std::string large = manyRecords(30000);
  const std::string cases[] = {
      large,
      // The list given again after the first had been read and let go.
      manyRecords(30000, R"(,"Records":[{"message":"again"}])"),
      manyRecords(30000, R"(,"records":null)"),
      // Broken after megabytes of good records.
      large.substr(0, large.size() - 40),
      manyRecords(30000, R"(,"records":[{"message":1}])"),
      manyRecords(30000, "]"),
  };
  for (const std::string& text : cases) {
    for (size_t chunk : {size_t{7}, size_t{65536}, text.size()}) {
      SCOPED_TRACE(text.substr(text.size() - 60) + " in chunks of " + std::to_string(chunk));
      const Outcome want = asList(text, chunk);
      const Outcome got = recordByRecord(text, chunk);
      EXPECT_EQ(got.error, want.error);
      if (want.error.empty()) {
        EXPECT_EQ(got.records, want.records);
      }
    }
  }
  EXPECT_EQ(asList(large, 4096).records.size(), 30001u);
}

TEST(LogRecordStream, EachListOfTheAnswerStartsTheRecordsAnew) {
  Arrival arrival(R"({"records":[{"message":"a"}],"records":[{"message":"b"}],"x":1})", 3);
  takenRecords taken;
  ASSERT_FALSE(DecodeLogRecords(64, arrival, taken));
  EXPECT_EQ(taken.restarts, 2);
  EXPECT_EQ(taken.records, std::vector<std::string>{
                               R"({"instance_id":"","message":"b","timestamp":"","type":""})"});
}

}  // namespace
}  // namespace morva::api
