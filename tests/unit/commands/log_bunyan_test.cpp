#include "commands/log_bunyan.h"

#include <gtest/gtest.h>

#include "render/json.h"

namespace morva::commands {
namespace {

using render::json;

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

}  // namespace
}  // namespace morva::commands
