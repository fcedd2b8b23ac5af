// What the bash and zsh scripts share: the facts of the tree, one case
// statement per question keyed by the command's path, and the functions
// that read the line as the parser does and decide what the word at the
// cursor takes. Both shells run them alike; zsh counts array elements
// from 0 within the walk, as bash does.
#include "cli/completion_model.h"

namespace morva::cli::completion {
namespace {

std::string described(const std::string& name, const std::string& help, bool describe) {
  if (!describe) return name;
  std::string out = ReplaceAll(name, ":", "\\:");
  return help.empty() ? out : out + ":" + help;
}

std::vector<std::string> names(const CommandLists::Described& list, bool describe) {
  std::vector<std::string> out;
  for (const auto& [name, help] : list) out.push_back(described(name, help, describe));
  return out;
}

std::string commandCase(const CommandEntry& cmd, bool describe) {
  CommandLists l = Lists(cmd);
  return "    " + ShellWord(cmd.path) + ")\n" +                                //
         "      subcommands=(" + ShellWords(l.subcommands) + ")\n" +           //
         "      offered=(" + ShellWords(names(l.offered, describe)) + ")\n" +  //
         "      flags=(" + ShellWords(names(l.flags, describe)) + ")\n" +      //
         "      valued=(" + ShellWords(l.valued) + ")\n" +                     //
         "      shared=(" + ShellWords(l.shared) + ")\n" +                     //
         "      ;;\n";
}

// "kind=...; choices=(...)" for a completion; empty for none.
std::string valueAssignment(const Completion& value) {
  switch (value.kind) {
    case Completion::Kind::None:
      return "";
    case Completion::Kind::Words:
      return "kind=words; choices=(" + ShellWords(value.words) + ")";
    case Completion::Kind::Listed:
      return "kind=listed; choices=(" + ShellWord(value.source) + ")";
    case Completion::Kind::Files:
      return "kind=files";
    case Completion::Kind::Directories:
      return "kind=dirs";
  }
  return "";
}

std::string valueCase(const std::vector<std::string>& keys, const Completion& value) {
  std::string set = valueAssignment(value);
  if (set.empty()) return "";
  std::string patterns;
  for (const std::string& key : keys) patterns += (patterns.empty() ? "" : "|") + ShellWord(key);
  return "    " + patterns + ") " + set + " ;;\n";
}

std::string function(const std::string& name, const std::string& comment, const std::string& resets,
                     const std::string& cases) {
  return comment + name + "() {\n  " + resets + "\n  case $1 in\n" + cases + "  esac\n}\n";
}

std::string treeFunctions(const std::vector<CommandEntry>& tree, const std::string& prefix,
                          bool describe) {
  std::string commands, flagValues, argValues;
  for (const CommandEntry& cmd : tree) {
    commands += commandCase(cmd, describe);
    for (const FlagEntry& flag : cmd.flags) {
      std::vector<std::string> keys;
      for (const std::string& form : FlagForms(flag)) keys.push_back(cmd.path + "/" + form);
      flagValues += valueCase(keys, flag.value);
    }
    for (size_t i = 0; i < cmd.args.size(); ++i) {
      argValues += valueCase({cmd.path + "/" + std::to_string(i)}, cmd.args[i]);
    }
  }
  return function(prefix + "_command",
                  "# What the command at a path below the root ('' for the root) accepts:\n"
                  "# the subcommands walked into and those offered, the flags offered, the\n"
                  "# flags that take a value, and the shared flags that are passed on to\n"
                  "# the program when it lists values.\n",
                  "subcommands=() offered=() flags=() valued=() shared=()", commands) +
         "\n" +
         ReplaceAll(function(prefix + "_flag_value",
                             "# What the value of a flag of a command takes: kind (words, listed,\n"
                             "# files or dirs) and choices (the words, or what the program is\n"
                             "# asked to list).\n",
                             "kind= choices=()", flagValues),
                    "case $1 in", "case $1/$2 in") +
         "\n" +
         ReplaceAll(function(prefix + "_arg_value",
                             "# The same for the positional argument of a command at an index "
                             "from 0.\n",
                             "kind= choices=()", argValues),
                    "case $1 in", "case $1/$2 in");
}

constexpr std::string_view kWalk = R"sh(
@F@_in() { # word, list...: whether the list holds the word
  local word=$1 x
  shift
  for x; do [[ $x == "$word" ]] && return 0; done
  return 1
}

# Reads the words before the cursor, the program's first, as the parser
# does: sets the command path (cmdpath) with the facts of its command, the
# positional words, the shared flags to pass on (forward), dashes once
# "--" stands on the line, and pending when the word at the cursor is the
# value of the flag it names.
@F@_walk() {
  @SETUP@
  local -a line_words
  line_words=("$@")
  local i w name
  @F@_command ''
  for ((i = 1; i < ${#line_words[@]}; i++)); do
    w=${line_words[i]}
    if [[ -n $dashes ]]; then
      positional+=("$w")
    elif [[ $w == -- ]]; then
      dashes=1
    elif [[ $w == -?* ]]; then
      name=${w%%=*}
      if [[ $w != *=* ]] && @F@_in "$name" "${valued[@]}"; then
        if ((i + 1 == ${#line_words[@]})); then
          pending=$name
          break
        fi
        @F@_in "$name" "${shared[@]}" && forward+=("$w" "${line_words[i + 1]}")
        ((i++))
      elif @F@_in "$name" "${shared[@]}"; then
        forward+=("$w")
      fi
    elif ((${#positional[@]} == 0)) && @F@_in "$w" "${subcommands[@]}"; then
      cmdpath=${cmdpath:+$cmdpath }$w
      @F@_command "$cmdpath"
    else
      positional+=("$w")
    fi
  done
}

# What the word at the cursor takes: kind (words, listed, files, dirs, or
# flags and commands, whose choices are the offered ones) with choices;
# typed is what of the word is typed so far, prefix the flag and "=" before
# it when the word holds both.
@F@_choose() { # the word at the cursor
  prefix=
  typed=$1
  if [[ -n $pending ]]; then
    @F@_flag_value "$cmdpath" "$pending"
  elif [[ -z $dashes && $1 == -?*=* ]]; then
    prefix=${1%%=*}=
    typed=${1#*=}
    @F@_flag_value "$cmdpath" "${1%%=*}"
  elif [[ -z $dashes && $1 == -* ]]; then
    kind=flags
    choices=("${flags[@]}")
  elif [[ -z $dashes ]] && ((${#positional[@]} == 0 && ${#offered[@]} > 0)); then
    kind=commands
    choices=("${offered[@]}")
  else
    @F@_arg_value "$cmdpath" "${#positional[@]}"
  fi
}
)sh";

}  // namespace

std::string BourneScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options,
                         const std::string& header, const std::string& prefix, bool describe,
                         std::string_view driver) {
  std::string walk(kWalk);
  walk = ReplaceAll(walk, "@SETUP@", describe ? "setopt localoptions ksharrays" : ":");
  std::string code = ReplaceAll(walk + std::string(driver), "@F@", prefix);
  code = ReplaceAll(code, "@VALUES@", ShellWord(options.valueCommand));
  code = ReplaceAll(code, "@PROGRAM@", ShellWord(options.program));
  return header + treeFunctions(tree, prefix, describe) + code;
}

}  // namespace morva::cli::completion
