#include "render/column_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morva::render {
namespace {

// The text written in pieces by a writer of two passes: each pass is
// handed the same pieces.
std::string twoPasses(const std::vector<std::string_view>& pieces, size_t* chunks = nullptr) {
  std::string out;
  ColumnWriter writer(
      [&](std::string_view chunk) {
        out += chunk;
        if (chunks != nullptr) ++*chunks;
      },
      ColumnWriter::TwoPasses{});
  for (bool again = false;; again = true) {
    for (std::string_view piece : pieces) writer.Write(piece);
    writer.Flush();
    if (again || !writer.Replay()) return out;
  }
}

// Aligned by the writer that holds open blocks, and checked against the
// writer of two passes, which must give the same bytes.
std::string aligned(std::string_view text) {
  std::string out;
  ColumnWriter writer(out);
  writer.Write(text);
  writer.Flush();
  EXPECT_EQ(twoPasses({text}), out) << "two passes over " << text;
  return out;
}

std::string blanks(size_t n) {
  return std::string(n, ' ');
}

TEST(ColumnWriter, PadsEachColumnToItsWidestCellPlusSix) {
  EXPECT_EQ(aligned("Name\tDesc\na\tb\n"), "Name" + blanks(6) + "Desc\na" + blanks(9) + "b\n");
  EXPECT_EQ(aligned("Version\tExpect\tRegion\nv1\t2\tz0\nv10\t12\tz1\n"),
            "Version" + blanks(6) + "Expect" + blanks(6) + "Region\n" +  //
                "v1" + blanks(11) + "2" + blanks(11) + "z0\n" +          //
                "v10" + blanks(10) + "12" + blanks(10) + "z1\n");
}

TEST(ColumnWriter, EmptyCellsAndTrailingTabsArePadded) {
  EXPECT_EQ(aligned("\tx\nlong\ty\n"), blanks(10) + "x\nlong" + blanks(6) + "y\n");
  // A tab at the end of a line still ends a cell; the empty tail follows it.
  EXPECT_EQ(aligned("a\t\nbb\t\n"), "a" + blanks(7) + "\nbb" + blanks(6) + "\n");
}

TEST(ColumnWriter, WidthsCountCodePointsNotBytes) {
  EXPECT_EQ(aligned("中文描述\tx\nab\ty\n"), "中文描述" + blanks(6) + "x\nab" + blanks(8) + "y\n");
  // A malformed byte counts as one column.
  EXPECT_EQ(aligned("\xff\tx\nab\ty\n"), "\xff" + blanks(7) + "x\nab" + blanks(6) + "y\n");
}

TEST(ColumnWriter, ALineWithoutTabsSeparatesBlocks) {
  EXPECT_EQ(aligned("Mode:\tpublic\n\nVersion\tImage\nv1\tapp:1.0\n"),
            "Mode:" + blanks(6) + "public\n\n" + "Version" + blanks(6) + "Image\n" + "v1" +
                blanks(11) + "app:1.0\n");
  EXPECT_EQ(aligned("a\tb\nplain text\nlonger\tc\n"),
            "a" + blanks(6) + "b\nplain text\nlonger" + blanks(6) + "c\n");
}

TEST(ColumnWriter, InnerColumnsFormBlocksOnlyOverLinesThatReachThem) {
  // Column 0 spans all three lines; the middle line has no cell in column
  // 1, so lines one and three align column 1 separately.
  EXPECT_EQ(aligned("a\tbbbb\tc\naa\tb\nx\ty\tz\n"),
            "a" + blanks(7) + "bbbb" + blanks(6) + "c\n" +  //
                "aa" + blanks(6) + "b\n" +                  //
                "x" + blanks(7) + "y" + blanks(6) + "z\n");
}

TEST(ColumnWriter, AnUnfinishedLastLineIsAlignedWithoutANewline) {
  EXPECT_EQ(aligned("Name\tDesc\na\tb"), "Name" + blanks(6) + "Desc\na" + blanks(9) + "b");
  EXPECT_EQ(aligned("just text"), "just text");
  EXPECT_EQ(aligned(""), "");
}

TEST(ColumnWriter, OutputDoesNotDependOnHowTheInputIsSplit) {
  const std::string input = "Name\tMode\tDesc\nab\tpublic\t中文\n\nx\t\ty\nno tabs\nlast\tline";
  const std::string whole = aligned(input);
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    std::string out;
    ColumnWriter writer(out);
    writer.Write(std::string_view(input).substr(0, cut));
    writer.Write(std::string_view(input).substr(cut));
    writer.Flush();
    EXPECT_EQ(out, whole) << "cut at " << cut;
  }
  std::string bytewise;
  ColumnWriter writer(bytewise);
  for (char c : input) writer.Write(std::string_view(&c, 1));
  writer.Flush();
  EXPECT_EQ(bytewise, whole);

  // Two passes, each split alike: the first pass stops writing inside a
  // piece, and the second one skips exactly what it wrote.
  const std::string_view view(input);
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    EXPECT_EQ(twoPasses({view.substr(0, cut), view.substr(cut)}), whole) << "cut at " << cut;
  }
  std::vector<std::string_view> bytes;
  for (size_t i = 0; i < input.size(); ++i) bytes.push_back(view.substr(i, 1));
  EXPECT_EQ(twoPasses(bytes), whole);
}

// A cell of several pieces is measured whole: a character split between
// pieces counts once, and malformed bytes count one each, as in one piece.
TEST(ColumnWriter, TwoPassesMeasureCellsSplitInsideACharacter) {
  const std::string input =
      "中文\xe4\xb8\tx\n\xf0\x9f\x98\x80"
      "ab\ty\n";
  const std::string whole = aligned(input);
  const std::string_view view(input);
  for (size_t a = 0; a <= input.size(); ++a) {
    for (size_t b = a; b <= input.size(); ++b) {
      EXPECT_EQ(twoPasses({view.substr(0, a), view.substr(a, b - a), view.substr(b)}), whole)
          << a << " " << b;
    }
  }
}

// Two passes hold no lines: the lines before the first tab go out in the
// first pass, and the rows of one long block go out during the second,
// before its end.
TEST(ColumnWriter, TwoPassesStreamALongBlock) {
  std::string lead, rows;
  for (int i = 0; i < 3000; ++i) lead += "plain line " + std::to_string(i) + "\n";
  for (int i = 0; i < 3000; ++i) rows += std::to_string(i) + "\tvalue " + std::to_string(i) + "\n";
  rows += "widest of all\tz\n";
  std::string out;
  size_t firstPass = 0;
  bool again = false;
  size_t beforeEnd = 0;  // bytes the second pass handed on before its flush
  ColumnWriter writer(
      [&](std::string_view chunk) {
        out += chunk;
        if (!again) firstPass += chunk.size();
      },
      ColumnWriter::TwoPasses{});
  for (;; again = true) {
    writer.Write(lead);
    writer.Write(rows);
    if (again) beforeEnd = out.size() - firstPass;
    writer.Flush();
    if (again || !writer.Replay()) break;
  }
  EXPECT_TRUE(again);
  EXPECT_EQ(firstPass, lead.size());
  EXPECT_GT(beforeEnd, rows.size() / 2);
  EXPECT_EQ(out, aligned(lead + rows));
  EXPECT_EQ(writer.lastByte(), '\n');
}

// A line that starts with no block open goes out as it comes; a tab in a
// later piece of it still makes it a row of the block it opens, also when
// the streamed output has been handed on in between.
TEST(ColumnWriter, ALineThatShowsATabLateStillOpensABlock) {
  std::string input;
  std::vector<std::string> pieces;
  for (int i = 0; i < 4000; ++i) {
    std::string line = "line " + std::to_string(i) + " of plain text";
    if (i % 7 == 0) line += "\tcell\t" + std::to_string(i);
    if (i % 7 == 1) line += "\tx";
    line += '\n';
    input += line;
    // The first piece never holds the tab; the newline comes on its own.
    pieces.push_back(line.substr(0, 4));
    pieces.push_back(line.substr(4, line.size() - 5));
    pieces.emplace_back("\n");
  }
  std::string streamed;
  size_t chunks = 0;
  ColumnWriter writer([&](std::string_view chunk) {
    streamed += chunk;
    ++chunks;
  });
  for (const std::string& piece : pieces) writer.Write(piece);
  writer.Flush();
  EXPECT_GT(chunks, 1u);
  EXPECT_EQ(streamed, aligned(input));
  size_t passed = 0;
  EXPECT_EQ(twoPasses({pieces.begin(), pieces.end()}, &passed), streamed);
  EXPECT_GT(passed, 1u);

  std::string out = "kept ";  // what the text already held stays
  ColumnWriter intoText(out);
  intoText.Write("plain");
  intoText.Write(" start\tthen a cell\nnext\tline");
  intoText.Flush();
  EXPECT_EQ(out, "kept plain start" + blanks(6) + "then a cell\nnext" + blanks(13) + "line");
}

TEST(ColumnWriter, StreamsClosedBlocksBeforeTheFlush) {
  std::vector<std::string> chunks;
  ColumnWriter writer([&](std::string_view chunk) { chunks.emplace_back(chunk); });
  const std::string line = "a log line without any tab\n";
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    writer.Write(line);
    expected += line;
  }
  writer.Write("k\tv\n");  // an open block stays buffered until the end
  ASSERT_FALSE(chunks.empty());
  size_t handedOn = 0;
  for (const auto& c : chunks) handedOn += c.size();
  EXPECT_LE(handedOn, expected.size());
  writer.Flush();
  std::string all;
  for (const auto& c : chunks) all += c;
  EXPECT_EQ(all, expected + "k" + blanks(6) + "v\n");
  EXPECT_EQ(writer.lastByte(), '\n');
}

}  // namespace
}  // namespace morva::render
