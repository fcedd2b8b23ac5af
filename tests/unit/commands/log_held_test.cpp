#include "commands/log_held.h"

#include <gtest/gtest.h>

namespace morva::commands {
namespace {

using api::Record;

const RecordLayout jsonLayout{render::Json(render::self), "\n"};

std::string printed(const std::vector<Record>& records, Holds holds) {
  heldRecords held(&jsonLayout, holds);
  for (const Record& r : records) held.Take(r);
  BufferStream out;
  held.Print(out);
  return out.Take();
}

// JSON lines put together from texts escaped as they were read print what
// the layout prints over the texts as they are: tabs, which the layout
// would align if one came through raw, and the controls, separators,
// bytes that are not UTF-8 and long texts that JSON escapes; no record at
// all prints the layout's one empty line.
TEST(HeldRecords, JsonLinesOfEscapedTextsPrintAsTheLayoutDoes) {
  const std::string longText(200000, 'x');
  auto rec = [](std::string_view id, std::string_view message, std::string_view ts = "t",
                std::string_view type = "stdout") {
    return Record{id, message, ts, type};
  };
  const std::vector<std::vector<Record>> cases = {
      {},
      {rec("i-1", "a\tb", "t1"), rec("i-22", "ccc\td", "t2", "stderr")},
      {rec("", "del\x7f c1 \xc2\x85 nul", "\t", ""),
       rec("\xff\xfe", "ls \xe2\x80\xa8 <&> \"q\" \\ \r\n\x1b[31m"), rec("", longText),
       rec("", "", "", "")},
  };
  for (const auto& records : cases) {
    const std::string want = printed(records, Holds::kTexts);
    EXPECT_EQ(printed(records, Holds::kJsonTexts), want);
    EXPECT_FALSE(want.empty());
  }
}

}  // namespace
}  // namespace morva::commands
