#include <gtest/gtest.h>

#include "render/render.h"

namespace morva::render {
namespace {

TEST(RenderIdentText, TrimsTheLayoutAndEndsWithOneNewline) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "\n"},
      {" \n\t\n", "\n"},
      {"\nplain\n\t\t\n", "plain\n"},
      {"\n  morvactl list\n  morvactl list --all\n", "morvactl list\n  morvactl list --all\n"},
      {"\nmorvactl release demo\tlist releases\nmorvactl release demo v1\tview release\n",
       "morvactl release demo" + std::string(6, ' ') + "   list releases\n" +
           "morvactl release demo v1" + std::string(6, ' ') + "view release\n"},
      // Blank lines inside the text are kept and split the blocks.
      {"a\tb\n\nlonger\tc", "a      b\n\nlonger      c\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(renderIdent(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace morva::render
