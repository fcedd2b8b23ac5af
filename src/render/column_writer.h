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
  ColumnWriter(const ColumnWriter&) = delete;
  ColumnWriter& operator=(const ColumnWriter&) = delete;

  void Write(std::string_view text);
  // Aligns and writes everything buffered, an unfinished last line
  // included (without a newline). Later writes start new blocks.
  void Flush();

  // The last byte handed on so far; 0 before any.
  char lastByte() const { return last_; }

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

  std::string own_;
  std::string* out_;
  Sink sink_;
  char last_ = 0;
};

}  // namespace morva::render
