#include "json/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace morva::json {
namespace {

void Append(Document& document, std::string_view text) {
  ASSERT_LE(text.size(), document.freeBytes());
  std::memcpy(document.end(), text.data(), text.size());
  document.Fill(text.size());
}

// Growing never moves what is there: a new piece starts with a copy of the
// token the last one ends in, and only a piece holding nothing else is
// given up for it.
TEST(Document, GrowsInPiecesThatNeverMove) {
  Document document(Document::Growth{8, 8});
  document.Reserve(8);
  Append(document, R"(["ab","c)");
  const char* first = document.text().data();
  const char* carried = document.NewPiece(2, document.NextFreeBytes(2));
  EXPECT_EQ(std::string_view(carried, 2), R"("c)");
  EXPECT_EQ(document.pieces(), 2u);
  EXPECT_EQ(document.text(), R"(["ab","c)");
  EXPECT_EQ(document.text().data(), first);
  EXPECT_EQ(document.size(), 8u);  // the carried bytes are counted once
  EXPECT_EQ(document.freeBytes(), 8u);

  // A piece that holds the token alone goes.
  Append(document, "cccccccc");
  document.NewPiece(10, document.NextFreeBytes(10));
  EXPECT_EQ(document.pieces(), 2u);
  EXPECT_EQ(document.freeBytes(), 10u);  // no less than the token carried
  EXPECT_EQ(document.size(), 16u);
}

TEST(Document, PiecesGrowWithWhatHasArrivedWithinTheirBounds) {
  Document document(Document::Growth{100, 1000});
  EXPECT_EQ(document.NextFreeBytes(0), 100u);
  document.Reserve(600);
  EXPECT_EQ(document.freeBytes(), 600u);
  Append(document, std::string(600, ' '));
  EXPECT_EQ(document.NextFreeBytes(0), 600u);
  EXPECT_EQ(document.NextFreeBytes(700), 700u);
  document.NewPiece(0, document.NextFreeBytes(0));
  Append(document, std::string(600, ' '));
  EXPECT_EQ(document.NextFreeBytes(0), 1000u);
  EXPECT_EQ(document.NextFreeBytes(5000), 5000u);
}

}  // namespace
}  // namespace morva::json
