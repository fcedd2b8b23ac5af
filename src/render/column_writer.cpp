#include "render/column_writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>

#include "base/go_text.h"

namespace morva::render {
namespace {

// Output is handed to a streaming sink in pieces of about this size.
constexpr size_t kChunk = 64 * 1024;

// The first tab or newline from `from` on, or npos. Most text has neither
// within a whole cell or line, so this looks at sixteen bytes at a time
// where it can.
size_t findBreak(std::string_view text, size_t from) {
#if defined(__SSE2__)
  const char* const begin = text.data();
  const char* p = begin + from;
  const char* const end = begin + text.size();
  auto breaks = [](const char* q) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
  };
  for (; end - p >= 16; p += 16) {
    if (unsigned hits = breaks(p)) return (p - begin) + std::countr_zero(hits);
  }
  if (p != end && text.size() >= 16) {
    // The last bytes as the end of a block whose start was looked at.
    const unsigned hits = breaks(end - 16) >> (16 - (end - p));
    return hits != 0 ? (p - begin) + std::countr_zero(hits) : std::string_view::npos;
  }
  for (; p != end; ++p) {
    if (*p == '\t' || *p == '\n') return p - begin;
  }
  return std::string_view::npos;
#else
  return text.find_first_of("\t\n", from);
#endif
}

}  // namespace

ColumnWriter::ColumnWriter(Sink sink) : out_(&own_), sink_(std::move(sink)) {}

ColumnWriter::ColumnWriter(std::string& out) : out_(&out) {}

ColumnWriter::ColumnWriter(Sink sink, TwoPasses)
    : pass_(Pass::kThrough), out_(&own_), sink_(std::move(sink)) {}

void ColumnWriter::Write(std::string_view text) {
  if (pass_ == Pass::kReplay && skip_ > 0) {
    // The first pass wrote this much already; it is the same text again.
    const size_t n = std::min(skip_, text.size());
    if (n > 0) last_ = text[n - 1];
    text.remove_prefix(n);
    skip_ -= n;
  }
  const bool buffered = pass_ == Pass::kBuffer;
  size_t i = 0;
  while (i < text.size()) {
    const size_t j = findBreak(text, i);
    if (j == std::string_view::npos) {
      if (buffered) {
        appendText(text.substr(i));
      } else {
        passText(text.substr(i));
      }
      return;
    }
    const std::string_view rest = text.substr(i, j - i);
    if (text[j] == '\t') {
      if (buffered) {
        endCell(rest);
      } else {
        passCell(rest);
      }
    } else if (buffered) {
      endLine(rest, true);
    } else {
      passLine(rest, true);
    }
    i = j + 1;
  }
}

void ColumnWriter::Flush() {
  if (pass_ != Pass::kBuffer) {
    passFlush();
    return;
  }
  const size_t lineBegin = lineEnds_.empty() ? 0 : lineEnds_.back();
  if (passing_ || cellBegin_ < text_.size() || cells_.size() > lineBegin) endLine({}, false);
  writeBuffered();
  text_.clear();
  cellBegin_ = 0;
  handOn();
}

bool ColumnWriter::Replay() {
  if (pass_ != Pass::kMeasure) return false;
  closeRuns(0);
  pass_ = Pass::kReplay;
  nextRun_.assign(runs_.size(), 0);
  open_.assign(runs_.size(), 0);
  columns_ = above_ = 0;
  cell_.clear();
  last_ = 0;
  return true;
}

void ColumnWriter::passText(std::string_view text) {
  switch (pass_) {
    case Pass::kThrough:
      // Not handed on before the line ends: a tab may still take it back.
      if (text.empty()) return;
      out_->append(text);
      last_ = text.back();
      return;
    case Pass::kReplay:
      emit(text);
      [[fallthrough]];
    default:
      cell_.append(text);
  }
}

void ColumnWriter::passCell(std::string_view rest) {
  if (pass_ == Pass::kThrough) {
    // The first block opens: what this pass wrote stays written, and the
    // start of this line is measured as the start of its first cell.
    skip_ = handed_ + lineStart_;
    cell_.assign(*out_, lineStart_);
    out_->resize(lineStart_);
    handOn();
    pass_ = Pass::kMeasure;
  }
  if (pass_ == Pass::kReplay) emit(rest);
  const uint32_t width = cellWidth(rest);
  const size_t k = columns_++;
  if (pass_ == Pass::kMeasure) {
    if (k < open_.size()) {
      open_[k] = std::max(open_[k], width + kPadding);
    } else {
      open_.push_back(width + kPadding);
    }
    return;
  }
  if (k >= open_.size()) open_.resize(k + 1);
  if (above_ <= k) {
    // The cell starts a run of its column: the width the first pass found.
    const bool measured = k < runs_.size() && nextRun_[k] < runs_[k].size();
    open_[k] = measured ? runs_[k][nextRun_[k]++] : width + kPadding;
  }
  emitPadding(open_[k] > width ? open_[k] - width : kPadding);
}

void ColumnWriter::passLine(std::string_view rest, bool newline) {
  switch (pass_) {
    case Pass::kThrough:
      out_->append(rest);
      if (newline) *out_ += '\n';
      if (!out_->empty()) last_ = out_->back();
      maybeHandOn();
      lineStart_ = out_->size();
      return;
    case Pass::kMeasure:
      closeRuns(columns_);
      break;
    default:
      emit(rest);
      if (newline) emit("\n");
  }
  cell_.clear();
  above_ = columns_;
  columns_ = 0;
}

void ColumnWriter::passFlush() {
  if (pass_ == Pass::kMeasure) closeRuns(0);
  cell_.clear();
  columns_ = above_ = 0;
  handOn();
  lineStart_ = out_->size();
}

uint32_t ColumnWriter::cellWidth(std::string_view rest) {
  if (cell_.empty()) return static_cast<uint32_t>(RuneCount(rest));
  cell_.append(rest);
  const auto width = static_cast<uint32_t>(RuneCount(cell_));
  cell_.clear();
  return width;
}

// Ends the runs of the columns from `from` on, which the line just ended
// has no cell in.
void ColumnWriter::closeRuns(size_t from) {
  while (open_.size() > from) {
    const size_t k = open_.size() - 1;
    if (runs_.size() <= k) runs_.resize(k + 1);
    runs_[k].push_back(open_[k]);
    open_.pop_back();
  }
}

// With no block open, a line is written straight out until it shows a
// tab: most lines have none, and are then copied only once.
void ColumnWriter::appendText(std::string_view text) {
  if (text.empty()) return;
  if (!passing_ && text_.empty() && cells_.empty()) {
    passing_ = true;
    lineStart_ = out_->size();
  }
  if (passing_) {
    out_->append(text);
  } else {
    text_.append(text);
  }
}

void ColumnWriter::endCell(std::string_view rest) {
  if (passing_) {
    // The line has cells after all: its start is taken back to be aligned.
    text_.assign(*out_, lineStart_);
    out_->resize(lineStart_);
    passing_ = false;
  }
  text_.append(rest);
  const auto width = static_cast<uint32_t>(RuneCount(std::string_view(text_).substr(cellBegin_)));
  cells_.push_back({text_.size(), width, 0});
  cellBegin_ = text_.size();
}

void ColumnWriter::endLine(std::string_view rest, bool newline) {
  if (passing_) {
    out_->append(rest);
    if (newline) *out_ += '\n';
    last_ = out_->back();
    passing_ = false;
    maybeHandOn();
    return;
  }
  const size_t lineBegin = lineEnds_.empty() ? 0 : lineEnds_.back();
  if (cells_.size() > lineBegin) {
    text_.append(rest);
    cells_.push_back({text_.size(), 0, 0});  // the tail: its width is never used
    cellBegin_ = text_.size();
    lineEnds_.push_back(cells_.size());
    lastLineOpen_ = !newline;
    return;
  }
  // A line without a tab closes every block: what is pending can be
  // aligned now, and the line itself passes through unchanged.
  writeBuffered();
  emit(std::string_view(text_).substr(cellBegin_));
  emit(rest);
  if (newline) emit("\n");
  text_.clear();
  cellBegin_ = 0;
}

// Gives every terminated cell the width of its column block. The blocks of
// column k are the maximal runs of consecutive lines with more than k
// terminated cells; such a run always lies inside one block of column k-1.
void ColumnWriter::alignColumns() {
  struct Run {
    size_t firstLine;
    uint32_t width;
  };
  std::vector<Run> open;
  auto lineBegin = [this](size_t line) { return line == 0 ? 0 : lineEnds_[line - 1]; };
  const size_t lines = lineEnds_.size();
  for (size_t l = 0; l <= lines; ++l) {
    const size_t columns = l < lines ? lineEnds_[l] - lineBegin(l) - 1 : 0;
    while (open.size() > columns) {
      const size_t k = open.size() - 1;
      for (size_t m = open[k].firstLine; m < l; ++m)
        cells_[lineBegin(m) + k].colWidth = open[k].width;
      open.pop_back();
    }
    for (size_t k = 0; k < columns; ++k) {
      const uint32_t width = cells_[lineBegin(l) + k].width + kPadding;
      if (k < open.size()) {
        open[k].width = std::max(open[k].width, width);
      } else {
        open.push_back({l, width});
      }
    }
  }
}

void ColumnWriter::writeBuffered() {
  if (lineEnds_.empty()) return;
  alignColumns();
  const std::string_view text(text_);
  size_t cell = 0, offset = 0;
  for (size_t l = 0; l < lineEnds_.size(); ++l) {
    for (; cell < lineEnds_[l]; ++cell) {
      const Cell& c = cells_[cell];
      emit(text.substr(offset, c.end - offset));
      offset = c.end;
      if (cell + 1 < lineEnds_[l]) emitPadding(c.colWidth - c.width);
    }
    if (l + 1 < lineEnds_.size() || !lastLineOpen_) emit("\n");
  }
  cells_.clear();
  lineEnds_.clear();
  lastLineOpen_ = false;
}

void ColumnWriter::emit(std::string_view text) {
  if (text.empty()) return;
  out_->append(text);
  last_ = text.back();
  maybeHandOn();
}

void ColumnWriter::emitPadding(size_t count) {
  if (count == 0) return;
  out_->append(count, ' ');
  last_ = ' ';
  maybeHandOn();
}

void ColumnWriter::maybeHandOn() {
  if (own_.size() >= kChunk) handOn();
}

void ColumnWriter::handOn() {
  if (!sink_ || own_.empty()) return;
  handed_ += own_.size();
  sink_(own_);
  own_.clear();
}

}  // namespace morva::render
