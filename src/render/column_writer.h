// Elastic tab stops: every tab ends a cell, and the cells of one column are
// padded to a common width within each run of consecutive lines that have
// a cell in that column. Widths are counted in code points; the width of a
// column is its widest cell plus six blanks. Text after a line's last tab
// is its tail and belongs to no column.
//
// The writer streams: a line without a tab closes every open block, so the
// buffered lines before it are aligned and handed to the sink at once, and
// the line itself goes straight through. Only lines of still open blocks
// are held, once; a line that starts with no block open is written out
// as it comes until a tab shows that it opens one.
//
// A writer made for two passes holds no lines at all: it writes lines
// through until a tab opens a block, from there on only measures the
// widths of the blocks' columns, and once it has been handed the same text
// a second time (after Replay) writes the rest with those widths. Memory
// then stays that of one line however long the table, at the price of
// producing the text twice when it has columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morva::render {

using Sink = std::function<void(std::string_view)>;

class ColumnWriter {
 public:
  static constexpr uint32_t kPadding = 6;

  // Hands aligned text to sink in chunks as blocks close, and at Flush.
  explicit ColumnWriter(Sink sink);
  // Appends aligned text to out.
  explicit ColumnWriter(std::string& out);
  // Hands aligned text to sink in two passes over the same text (see above).
  struct TwoPasses {};
  ColumnWriter(Sink sink, TwoPasses);
  ColumnWriter(const ColumnWriter&) = delete;
  ColumnWriter& operator=(const ColumnWriter&) = delete;

  void Write(std::string_view text);
  // Aligns and writes everything buffered, an unfinished last line
  // included (without a newline). Later writes start new blocks.
  void Flush();

  // The last byte handed on so far; 0 before any.
  char lastByte() const { return last_; }

  // For a writer of two passes, after the first one: whether the text had
  // columns, and if so readies the writer for the same text again, which
  // it then writes from where the first pass stopped writing.
  bool Replay();

 private:
  struct Cell {
    size_t end;         // offset in text_ one past the cell's bytes
    uint32_t width;     // code points
    uint32_t colWidth;  // the column's width in the cell's block
  };

  void appendText(std::string_view text);
  void endCell(std::string_view rest);
  void endLine(std::string_view rest, bool newline);
  void alignColumns();
  void writeBuffered();
  void emit(std::string_view text);
  void emitPadding(size_t count);
  void maybeHandOn();
  void handOn();

  // The writer of two passes: one piece of text without a tab or newline,
  // the end of a cell, the end of a line.
  void passText(std::string_view text);
  void passCell(std::string_view rest);
  void passLine(std::string_view rest, bool newline);
  void passFlush();
  uint32_t cellWidth(std::string_view rest);
  void closeRuns(size_t from);

  // Pending lines: their bytes, their cells (the tail is the last cell of
  // each line) and, per line, the index one past its last cell.
  std::string text_;
  std::vector<Cell> cells_;
  std::vector<size_t> lineEnds_;
  bool lastLineOpen_ = false;  // the last pending line has no newline yet
  size_t cellBegin_ = 0;       // offset in text_ of the cell being written
  // The line being written went to *out_ from lineStart_ on, not to text_.
  bool passing_ = false;
  size_t lineStart_ = 0;

  // Two passes: what the writer does with the text it is handed now.
  enum class Pass : uint8_t { kBuffer, kThrough, kMeasure, kReplay };
  Pass pass_ = Pass::kBuffer;
  size_t handed_ = 0;   // bytes handed to the sink so far
  size_t skip_ = 0;     // bytes of the second pass the first one wrote
  size_t columns_ = 0;  // cells ended on the line being written
  size_t above_ = 0;    // cells ended on the line before, 0 after a flush
  std::string cell_;    // the cell's bytes so far, when it spans pieces
  // Measuring: the widths of the runs open in each column, and of the runs
  // closed, per column in order; replaying: the run of each column being
  // written and the index of the next.
  std::vector<uint32_t> open_;
  std::vector<std::vector<uint32_t>> runs_;
  std::vector<size_t> nextRun_;

  std::string own_;
  std::string* out_;
  Sink sink_;
  char last_ = 0;
};

}  // namespace morva::render
