/*
 * Aligns the columns of a ready-made text after trimming its outer white space; blank input gives
 * a single newline.
 */
#include "render/render.h"

#include "render/column_writer.h"

namespace morva::render {
namespace {

constexpr std::string_view kSpace = " \t\n\r\v\f";

}  // namespace

std::string_view trimLeadingSpace(std::string_view text) {
  const size_t first = text.find_first_not_of(kSpace);
  // An all-blank text needs its own case, as substr(npos) would throw.
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view trimTrailingSpace(std::string_view text) {
  const size_t last = text.find_last_not_of(kSpace);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string renderIdent(std::string_view text) {
  std::string out;
  ColumnWriter writer(out);
  writer.Write(trimTrailingSpace(trimLeadingSpace(text)));
  // Lines with tabs stay buffered until here, so out is complete only afterwards: "a\tb" gives a,
  // six blanks, b.
  writer.Flush();
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

}  // namespace morva::render
