#include "http/trace_text.h"

#include "base/terminal_text.h"

namespace morva::http {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Where the string that opens at text[open] (a quote) ends: the index of
// its closing quote, or text.size() when the text ends first.
size_t stringEnd(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return text.size();
}

size_t skipBlanks(std::string_view text, size_t i) {
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
    ++i;
  }
  return i;
}

}  // namespace

bool IsJsonType(std::string_view contentType) {
  std::string type;
  for (char c : contentType.substr(0, contentType.find(';'))) {
    if (c != ' ' && c != '\t') type += lower(c);
  }
  return type == "application/json" || (endsWith(type, "+json") && type.find('/') != type.npos);
}

std::string EscapeTraceLine(std::string_view text) {
  return EscapeControls(text);
}

std::string HideJsonMembers(std::string_view json, const MemberRule& hides) {
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '"') continue;
    size_t close = stringEnd(json, i);
    std::string_view text = json.substr(i + 1, close - i - 1);
    size_t next = skipBlanks(json, close + 1);
    // Only a name is followed by a colon.
    if (close < json.size() && next < json.size() && json[next] == ':' && hides && hides(text)) {
      size_t value = skipBlanks(json, next + 1);
      if (value < json.size() && json[value] == '"') {
        size_t valueEnd = stringEnd(json, value);
        out.append(json.substr(copied, value + 1 - copied));
        out += "<redacted>";
        copied = valueEnd;
        close = valueEnd;
      }
    }
    i = close;
  }
  if (copied < json.size()) out.append(json.substr(copied));
  return out;
}

std::string_view DropCutCharacter(std::string_view text) {
  size_t i = text.size(), continuations = 0;
  while (i > 0 && continuations < 3 && (static_cast<unsigned char>(text[i - 1]) & 0xc0) == 0x80) {
    --i;
    ++continuations;
  }
  if (i == 0) return text;
  auto lead = static_cast<unsigned char>(text[i - 1]);
  size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  if (lead >= 0xc0 && continuations + 1 < length) return text.substr(0, i - 1);
  return text;
}

void AppendTraceBody(std::string& block, char marker, std::string_view contentType,
                     std::string_view start, uint64_t total, const MemberRule& hides) {
  if (total == 0) return;
  const std::string lead = std::string(1, marker) + " ";
  block += marker;
  block += '\n';
  if (!IsJsonType(contentType)) {
    block += lead + "[" + std::to_string(total) + " bytes";
    if (!contentType.empty()) block += " of " + EscapeTraceLine(contentType);
    block += ", not shown]\n";
    return;
  }
  bool cut = total > start.size();
  if (cut) start = DropCutCharacter(start);
  std::string text = HideJsonMembers(start, hides);
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && endsWith(line, "\r")) line.remove_suffix(1);
    block += lead + EscapeTraceLine(line) + "\n";
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (cut) {
    block += lead + "[" + std::to_string(start.size()) + " of " + std::to_string(total) +
             " bytes shown]\n";
  }
}

}  // namespace morva::http
