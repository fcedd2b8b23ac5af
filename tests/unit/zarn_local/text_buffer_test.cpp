#include "text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace morva::zarnlocal {
namespace {

void Append(TextBuffer& b, std::string_view text) {
  char* p = b.Room(text.size());
  std::memcpy(p, text.data(), text.size());
  b.Commit(p + text.size());
}

TEST(TextBufferTest, KeepsItsTextAsItGrows) {
  TextBuffer b(8);
  std::string want;
  for (int i = 0; i < 200'000; ++i) {
    std::string piece = "piece " + std::to_string(i) + ";";
    Append(b, piece);
    want += piece;
  }
  EXPECT_EQ(std::string_view(b), want);
  // Room asked for and not used adds nothing.
  b.Room(1 << 20);
  EXPECT_EQ(std::string_view(b).size(), want.size());
}

// Large texts hand their pages on to the next large one: each sees only
// what it wrote and has all the room it asked for, whatever the size of the
// one before.
TEST(TextBufferTest, ALargeTextLeavesItsPagesToTheNext) {
  constexpr size_t kMiB = size_t{1} << 20;
  for (size_t size : {40 * kMiB, 33 * kMiB, 64 * kMiB, 48 * kMiB}) {
    TextBuffer b(size);
    std::string mark = std::to_string(size);
    Append(b, mark);
    EXPECT_EQ(std::string_view(b), mark);
    char* p = b.Room(size - mark.size());
    std::memset(p, 'x', size - mark.size());
    b.Commit(p + size - mark.size());
    std::string_view text(b);
    ASSERT_EQ(text.size(), size);
    EXPECT_EQ(text.substr(0, mark.size()), mark);
    EXPECT_EQ(text.find_first_not_of('x', mark.size()), std::string_view::npos);
  }
}

}  // namespace
}  // namespace morva::zarnlocal
