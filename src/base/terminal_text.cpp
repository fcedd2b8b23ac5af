#include "base/terminal_text.h"

#include <cstdio>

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

bool HasControls(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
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
