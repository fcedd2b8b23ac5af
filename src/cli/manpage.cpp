#include "cli/manpage.h"

#include <algorithm>

#include "cli/command.h"

namespace morva::cli {
namespace {

std::string roffLine(std::string_view text) {
  std::string line = RoffText(text);
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line.insert(0, "\\&");
  return line;
}

// A roff macro argument in double quotes.
std::string macroArg(std::string_view text) {
  std::string out = "\"";
  for (char c : RoffText(text)) out += c == '"' ? std::string("\\(dq") : std::string(1, c);
  return out + "\"";
}

std::string blockText(const ManBlock& block) {
  std::string out;
  switch (block.kind) {
    case ManBlock::Kind::Paragraph:
      out = ".PP\n";
      break;
    case ManBlock::Kind::Item:
      out = ".TP\n\\fB" + RoffText(block.tag) + "\\fR\n";
      break;
    case ManBlock::Kind::Literal: {
      out = ".RS 4\n.nf\n";
      size_t start = 0;
      while (start <= block.text.size()) {
        size_t end = block.text.find('\n', start);
        if (end == std::string::npos) end = block.text.size();
        out += roffLine(std::string_view(block.text).substr(start, end - start)) + "\n";
        start = end + 1;
      }
      return out + ".fi\n.RE\n";
    }
  }
  size_t start = 0;
  while (start < block.text.size()) {
    size_t end = block.text.find('\n', start);
    if (end == std::string::npos) end = block.text.size();
    std::string_view line = std::string_view(block.text).substr(start, end - start);
    if (!line.empty()) out += roffLine(line) + "\n";
    start = end + 1;
  }
  return out;
}

std::string blocksText(const std::vector<ManBlock>& blocks) {
  std::string out;
  for (const ManBlock& b : blocks) out += blockText(b);
  return out;
}

// "-r, --region string", the shorthand and the name in bold, the type in
// italics, as help lists it.
std::string flagTag(const Flag& flag) {
  std::string tag;
  if (flag.shorthand) tag += R"(\fB\-)" + RoffText(std::string(1, flag.shorthand)) + R"(\fR, )";
  tag += R"(\fB\-\-)" + RoffText(flag.name) + R"(\fR)";
  if (!flag.IsBool()) tag += R"( \fI)" + RoffText(flag.TypeName()) + R"(\fR)";
  return tag;
}

// The help text, then the default and the fixed values, each on a line
// of its own.
std::vector<std::string> flagBody(const Flag& flag) {
  std::vector<std::string> lines;
  if (!flag.usage.empty()) lines.push_back(flag.usage);
  if (!flag.DefaultIsZero()) lines.push_back("Default: " + flag.defValue + ".");
  if (flag.completion.kind == Completion::Kind::Words) {
    std::string words;
    for (const std::string& w : flag.completion.words) words += (words.empty() ? "" : ", ") + w;
    lines.push_back("One of: " + words + ".");
  }
  return lines;
}

std::string flagsText(const Command& cmd) {
  std::vector<const Flag*> flags;
  for (const FlagSet* set : {&cmd.Flags(), &cmd.PersistentFlags()}) {
    for (const auto& f : set->flags()) {
      if (!f->hidden) flags.push_back(f.get());
    }
  }
  std::sort(flags.begin(), flags.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out;
  for (const Flag* f : flags) {
    out += ".TP\n" + flagTag(*f) + "\n";
    std::vector<std::string> body = flagBody(*f);
    for (size_t i = 0; i < body.size(); ++i) out += (i ? ".br\n" : "") + roffLine(body[i]) + "\n";
  }
  return out;
}

std::string commandText(const Command& cmd) {
  std::string out = ".SS\n" + roffLine(cmd.UseLine()) + "\n";
  out += blocksText(HelpBlocks(cmd.longHelp.empty() ? cmd.shortHelp : cmd.longHelp));
  std::string flags = flagsText(cmd);
  if (!flags.empty()) out += ".PP\nFlags:\n" + flags;
  if (!cmd.example.empty()) {
    std::string example = cmd.example;
    while (!example.empty() && example.back() == '\n') example.pop_back();
    while (!example.empty() && example.front() == '\n') example.erase(0, 1);
    out += ".PP\nExamples:\n" + blockText({.kind = ManBlock::Kind::Literal, .text = example});
  }
  return out;
}

}  // namespace

std::string RoffText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<ManBlock> HelpBlocks(std::string_view help) {
  std::vector<ManBlock> blocks;
  ManBlock* open = nullptr;
  size_t start = 0;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string_view::npos) end = help.size();
    std::string_view line = help.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      open = nullptr;
      continue;
    }
    auto kind =
        line[0] == ' ' || line[0] == '\t' ? ManBlock::Kind::Literal : ManBlock::Kind::Paragraph;
    if (!open || open->kind != kind) {
      blocks.push_back({.kind = kind});
      open = &blocks.back();
    } else {
      open->text += '\n';
    }
    open->text += line;
  }
  return blocks;
}

std::string ManPage(const Command& root, const ManPageInfo& info) {
  std::string upper = info.name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  std::string out = ".TH " + macroArg(upper) + " " + macroArg(info.section) + " " +
                    macroArg(info.date) + " " + macroArg(info.source) + " " +
                    macroArg(info.manual) + "\n";
  // Names and paths read better whole than hyphenated, and in a ragged
  // right margin than stretched.
  out += ".nh\n.ad l\n";
  out += ".SH NAME\n" + RoffText(info.name) + " \\- " + RoffText(info.summary) + "\n";
  out += ".SH SYNOPSIS\n" + roffLine(root.UseLine()) + "\n";
  out += ".SH DESCRIPTION\n" +
         blocksText(HelpBlocks(root.longHelp.empty() ? root.shortHelp : root.longHelp));
  std::string flags = flagsText(root);
  if (!flags.empty()) out += ".SH OPTIONS\n" + flags;
  out += ".SH COMMANDS\n";
  for (const Command* cmd : root.Commands()) {
    if (!cmd->hidden) out += commandText(*cmd);
  }
  for (const ManSection& section : info.sections) {
    out += ".SH " + macroArg(section.title) + "\n" + blocksText(section.blocks);
  }
  return out;
}

}  // namespace morva::cli
