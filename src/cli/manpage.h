// A manual page in roff's man macros, made from a command tree: the
// synopsis, the description and flags of the root, every command that is
// not hidden with its help text, flags and example, then the sections the
// program adds. Help pages and the manual thus read the same texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morva::cli {

class Command;

struct ManBlock {
  enum class Kind {
    Paragraph,  // text filled into lines
    Item,       // a tag in bold, then text indented below it
    Literal,    // lines kept as they are, indented
  };
  Kind kind = Kind::Paragraph;
  std::string tag{};  // Item
  std::string text{};
};

struct ManSection {
  std::string title{};  // upper case by custom: "ENVIRONMENT"
  std::vector<ManBlock> blocks{};
};

struct ManPageInfo {
  std::string name{};     // "morvactl"
  std::string section{};  // "1"
  std::string date{};     // "2026-12-21"
  std::string source{};   // "morvactl 0.4.4"
  std::string manual{};   // "User Commands"
  std::string summary{};  // the NAME line after the name and "\-"
  // Sections after the commands.
  std::vector<ManSection> sections{};
};

// The page of root's tree; root must be prepared (Command::Prepare).
std::string ManPage(const Command& root, const ManPageInfo& info);

// text as roff input: backslashes and hyphens escaped, a leading point or
// apostrophe made plain text.
std::string RoffText(std::string_view text);

// A help text as blocks: paragraphs at empty lines, lines that begin with
// a blank kept as they are.
std::vector<ManBlock> HelpBlocks(std::string_view help);

}  // namespace morva::cli
