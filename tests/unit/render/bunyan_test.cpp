#include "render/bunyan.h"

#include <gtest/gtest.h>

#include "render/layout.h"

namespace morva::render {
namespace {

TEST(RecodeBunyan, LevelFromTheFirstLevelWordInTheMessage) {
  struct Case {
    std::string message;
    int32_t level;
  } cases[] = {
      {"", 20},
      {"plain line", 20},
      {"lower-case error does not count", 20},
      {"TRACE enter", 10},
      {"[INFO] started", 30},
      {"WARNING: disk", 40},
      {"2017/03/01 ERROR: boom", 50},
      {"FATALITY", 60},
  };
  for (const auto& c : cases) {
    recordBunyan b = recode_bunyan(api::Record{"i-1", c.message, "t", "stdout"});
    EXPECT_EQ(b.Level, c.level) << c.message;
  }
}

TEST(RecodeBunyan, CopiesTheTextsAndWritesBunyanNames) {
  api::Record record{"i-1", "ERROR <x> & \"y\"", "2017-03-01T09:05:00+08:00", "stderr"};
  recordBunyan b = recode_bunyan(record);
  EXPECT_EQ(b.Pid, 0);
  EXPECT_EQ(b.LogVersion, 0);
  EXPECT_EQ(json(b),
            R"({"hostname":"i-1","msg":"ERROR \u003cx\u003e \u0026 \"y\"",)"
            R"("time":"2017-03-01T09:05:00+08:00","name":"stderr","pid":0,"level":50,"v":0})");
}

TEST(LogForms, EveryFormGoesThroughTheAligner) {
  api::LogSearchRet ret;
  ret.Records = {{"i-1", "a\tb", "t1", "stdout"}, {"i-22", "ccc\td", "t2", "stderr"}};
  const Layout<api::LogSearchRet> simple{
      Each(&api::LogSearchRet::Records, Layout<api::Record>{Row(&api::Record::Message)})};
  EXPECT_EQ(renderIdent(simple, ret), "a        b\nccc      d\n");

  const Layout<api::LogSearchRet> asJson{
      Each(&api::LogSearchRet::Records, Layout<api::Record>{Row(Json(self))})};
  EXPECT_EQ(renderIdent(asJson, ret),
            R"({"instance_id":"i-1","message":"a\tb","timestamp":"t1","type":"stdout"})"
            "\n"
            R"({"instance_id":"i-22","message":"ccc\td","timestamp":"t2","type":"stderr"})"
            "\n");

  const Layout<api::LogSearchRet> bunyan{
      Each(&api::LogSearchRet::Records, Layout<api::Record>{Row(Json(recode_bunyan))})};
  EXPECT_EQ(
      renderIdent(bunyan, api::LogSearchRet{{ret.Records[0]}}),
      R"({"hostname":"i-1","msg":"a\tb","time":"t1","name":"stdout","pid":0,"level":20,"v":0})"
      "\n");
  EXPECT_EQ(renderIdent(bunyan, api::LogSearchRet{}), "\n");
}

}  // namespace
}  // namespace morva::render
