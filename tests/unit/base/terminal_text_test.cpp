#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace morva {
namespace {

TEST(TerminalText, EscapesWhatATerminalWouldObeyAndNothingElse) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"plain\ttext, caf\xc3\xa9 \xe4\xb8\xad \\x1b",
       "plain\ttext, caf\xc3\xa9 \xe4\xb8\xad \\x1b"},
      {"a\x1b]0;title\x07\x1b[2Jb\x7f", R"(a\x1b]0;title\x07\x1b[2Jb\x7f)"},
      {"one\r\ntwo\n", R"(one\r\ntwo\n)"},
      {std::string("nul\0\x01\x1f", 6), R"(nul\x00\x01\x1f)"},
      // C1 controls only as UTF-8 gives them; no-break space and bytes
      // that are not UTF-8 (a lone 0x9b, a lead byte at the end) stay.
      {"csi \xc2\x9b"
       "31m \xc2\x80\xc2\x9f nbsp \xc2\xa0 raw \x9b end \xc2",
       "csi \\u009b31m \\u0080\\u009f nbsp \xc2\xa0 raw \x9b end \xc2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControls(c.text), c.want) << c.text;
    EXPECT_EQ(HasControls(c.text), c.want != c.text) << c.text;
  }
}

// Texts are looked at eight bytes at a time: a control is found wherever
// it falls against those blocks, and bytes beside a control's range (a
// tab, a space, ~, no-break space, other non-ASCII) are not taken for one.
TEST(TerminalText, FindsAControlAtEveryPlace) {
  const std::string quiet = "\t ~\xc2\xa0\xc3\xa9\xe4\xb8\xad";
  for (size_t size = 1; size <= 24; ++size) {
    for (size_t at = 0; at < size; ++at) {
      for (const std::string& control :
           {std::string("\x01"), std::string("\x1f"), std::string("\x7f"), std::string("\xc2\x85"),
            std::string(1, '\0')}) {
        std::string text(size, 'a');
        text.replace(at, 1, control);
        EXPECT_TRUE(HasControls(text)) << size << " " << at << " " << EscapeControls(control);
      }
      std::string text(size, 'a');
      text.replace(at, 1, quiet);
      EXPECT_FALSE(HasControls(text)) << size << " " << at;
    }
  }
}

}  // namespace
}  // namespace morva
