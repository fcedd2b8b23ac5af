#include "base/terminal_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace morva {
namespace {

bool isC0OrDel(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7f;
}

// Whether text[i] leads the UTF-8 form of a C1 control.
bool leadsC1(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

void appendEscape(std::string& out, const char* format, unsigned value) {
  char code[8];
  std::snprintf(code, sizeof code, format, value);
  out += code;
}

}  // namespace

// Whether any of the eight bytes of w is below 0x20, is 0x7f, or is not
// ASCII: only such a byte can be or lead a control.
bool mayHoldControls(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  const uint64_t below20 = (w - kOnes * 0x20) & ~w;
  const uint64_t del = w ^ (kOnes * 0x7f);
  const uint64_t isDel = (del - kOnes) & ~del;
  return ((below20 | isDel | w) & kHigh) != 0;
}

// Every value of a table is looked at here before it is shown: a listing
// of 20,000 vexas spent a seventh of its instructions in a loop of one byte
// at a time, so eight plain ASCII bytes are passed over at once.
bool HasControls(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    if (!mayHoldControls(w)) continue;
    for (size_t j = i; j < i + 8; ++j) {
      if (isC0OrDel(static_cast<unsigned char>(text[j])) || leadsC1(text, j)) return true;
    }
  }
  if (i < text.size() && text.size() >= 8) {
    // The last bytes as the end of a block whose start was looked at.
    uint64_t w;
    std::memcpy(&w, text.data() + text.size() - 8, sizeof w);
    if (!mayHoldControls(w)) return false;
  }
  for (; i < text.size(); ++i) {
    if (isC0OrDel(static_cast<unsigned char>(text[i])) || leadsC1(text, i)) return true;
  }
  return false;
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (isC0OrDel(c)) {
      appendEscape(out, "\\x%02x", c);
    } else if (leadsC1(text, i)) {
      // Some terminals take these as controls too.
      appendEscape(out, "\\u%04x", static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace morva
