#include "case_file.h"

#include <sstream>

namespace morva::e2e {
namespace {

constexpr std::string_view kHeader = "=== ";
constexpr std::string_view kNoNewline = "\\ no newline at end";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

Section header(const std::string& line) {
  std::string rest = line.substr(kHeader.size());
  size_t space = rest.find(' ');
  if (space == std::string::npos) return {rest, "", ""};
  return {rest.substr(0, space), rest.substr(space + 1), ""};
}

bool readOptions(const std::string& body, Case& c, std::string* why) {
  for (const std::string& line : lines(body)) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "controller: yes") {
      c.controller = true;
    } else if (line == "controller: no") {
      c.controller = false;
    } else if (line.starts_with("env: ") && line.find('=') != std::string::npos) {
      c.env.push_back(line.substr(5));
    } else if (line.starts_with("controller-flags: ")) {
      for (std::string& flag : SplitArgs(line.substr(18))) c.controllerFlags.push_back(flag);
    } else {
      *why = "unknown option: " + line;
      return false;
    }
  }
  return true;
}

bool readExpectation(const Section& s, int at, Step& step, std::string* why) {
  if (s.kind == "stdin") {
    step.stdinText = s.body;
  } else if (s.kind == "stdout") {
    step.stdoutWant = s.body, step.stdoutAt = at;
  } else if (s.kind == "stderr") {
    step.stderrWant = s.body, step.stderrAt = at;
  } else if (s.kind == "status") {
    step.status = std::stoi(s.argument), step.statusAt = at;
  } else if (s.kind == "received") {
    step.received = s.body, step.receivedAt = at;
  } else {
    *why = "unknown section: " + s.kind;
    return false;
  }
  return true;
}

}  // namespace

std::optional<CaseFile> CaseFile::Parse(const std::string& text, std::string* why) {
  CaseFile file;
  for (const std::string& line : lines(text)) {
    if (line.starts_with(kHeader)) {
      file.sections.push_back(header(line));
    } else if (file.sections.empty()) {
      if (!line.empty() && line[0] != '#') {
        *why = "text before the first section: " + line;
        return std::nullopt;
      }
      file.preamble += line + "\n";
    } else if (line == kNoNewline) {
      std::string& body = file.sections.back().body;
      if (!body.empty() && body.back() == '\n') body.pop_back();
    } else {
      file.sections.back().body += line + "\n";
    }
  }
  return file;
}

std::string CaseFile::Serialize() const {
  std::string out = preamble;
  for (const Section& s : sections) {
    out += std::string(kHeader) + s.kind;
    if (!s.argument.empty()) out += " " + s.argument;
    out += "\n" + s.body;
    if (!s.body.empty() && s.body.back() != '\n') out += "\n" + std::string(kNoNewline) + "\n";
  }
  return out;
}

std::optional<Case> ReadCase(const CaseFile& file, std::string* why) {
  Case c;
  for (size_t i = 0; i < file.sections.size(); ++i) {
    const Section& s = file.sections[i];
    if (s.kind == "options" && c.steps.empty()) {
      if (!readOptions(s.body, c, why)) return std::nullopt;
    } else if (s.kind == "file" && c.steps.empty()) {
      c.files.emplace_back(s.argument, s.body);
    } else if (s.kind == "symlink" && c.steps.empty()) {
      std::string target = s.body;
      if (!target.empty() && target.back() == '\n') target.pop_back();
      c.symlinks.emplace_back(s.argument, target);
    } else if (s.kind == "run" || s.kind == "run-path") {
      if (!c.steps.empty()) c.steps.back().endAt = i;
      Step step;
      step.args = SplitArgs(s.argument);
      step.byPath = s.kind == "run-path";
      c.steps.push_back(step);
    } else if (c.steps.empty()) {
      *why = "section " + s.kind + " before the first run";
      return std::nullopt;
    } else if (!readExpectation(s, static_cast<int>(i), c.steps.back(), why)) {
      return std::nullopt;
    }
  }
  if (!c.steps.empty()) c.steps.back().endAt = file.sections.size();
  if (c.steps.empty()) {
    *why = "no run section";
    return std::nullopt;
  }
  return c;
}

std::vector<std::string> SplitArgs(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool inWord = false;
  char quote = 0;
  for (char ch : line) {
    if (quote) {
      if (ch == quote) {
        quote = 0;
      } else {
        current += ch;
      }
    } else if (ch == '\'' || ch == '"') {
      quote = ch, inWord = true;
    } else if (ch == ' ' || ch == '\t') {
      if (inWord) args.push_back(current);
      current.clear(), inWord = false;
    } else {
      current += ch, inWord = true;
    }
  }
  if (inWord) args.push_back(current);
  return args;
}

}  // namespace morva::e2e
