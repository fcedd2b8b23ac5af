// A terminal's screen for tests: plays the bytes a program writes the way
// a terminal does for the few control sequences of the progress display
// (cursor up and down, carriage return, erase line), wrapping lines at its
// width, so that a test can read back what a user ends up seeing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace morva::testing {

class TerminalScreen {
 public:
  // A width of 0 never wraps.
  explicit TerminalScreen(size_t width = 0) : width_(width) {}

  void Write(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\x1b') {
        i = escape(bytes, i);
      } else if (c == '\n') {
        // A newline also returns the cursor: the renderer's own newlines
        // and a terminal's, which turns them into "\r\n".
        ++row_;
        col_ = 0;
      } else if (c == '\r') {
        col_ = 0;
      } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && col_ > 0) {
        row_cells()[col_ - 1] += c;  // the rest of a character
      } else {
        // Written past the last column, the character goes to the next row.
        if (width_ != 0 && col_ == width_) {
          ++row_;
          col_ = 0;
        }
        auto& cells = row_cells();
        if (cells.size() <= col_) cells.resize(col_ + 1, " ");
        cells[col_++] = std::string(1, c);
      }
    }
  }

  // The rows as shown, without the empty ones at the end.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& cells : rows_) {
      std::string line;
      for (const auto& cell : cells) line += cell;
      out.push_back(line);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  size_t row() const { return row_; }

 private:
  std::vector<std::string>& row_cells() {
    if (rows_.size() <= row_) rows_.resize(row_ + 1);
    return rows_[row_];
  }
  size_t escape(std::string_view bytes, size_t at) {
    EXPECT_EQ(bytes.substr(at, 2), "\x1b[");
    size_t end = bytes.find_first_of("ABK", at + 2);
    EXPECT_NE(end, std::string_view::npos);
    if (end == std::string_view::npos) return bytes.size();
    int n = std::stoi("0" + std::string(bytes.substr(at + 2, end - at - 2)));
    switch (bytes[end]) {
      case 'A':
        EXPECT_LE(size_t(n), row_) << "cursor moved above the first line";
        row_ -= std::min(size_t(n), row_);
        break;
      case 'B':
        row_ += n;
        break;
      case 'K':
        EXPECT_EQ(n, 2);
        row_cells().clear();
        break;
    }
    // Moved up or down from past the last column, the cursor stays on it.
    if (width_ != 0 && col_ == width_) col_ = width_ - 1;
    return end;
  }

  size_t width_;
  std::vector<std::vector<std::string>> rows_;
  size_t row_ = 0;
  size_t col_ = 0;
};

}  // namespace morva::testing
