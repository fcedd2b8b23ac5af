// The fish script: fish's own complete rules, one per subcommand, flag and
// positional argument, each under a condition that walks the words before
// the cursor the way the parser does.
#include "cli/completion_model.h"

namespace morva::cli::completion {
namespace {

// text as one fish word in single quotes.
std::string fishWord(const std::string& text) {
  return "'" + ReplaceAll(ReplaceAll(text, "\\", "\\\\"), "'", "\\'") + "'";
}

std::string fishWords(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& w : list) out += (out.empty() ? "" : " ") + fishWord(w);
  return out;
}

std::string commandCase(const CommandEntry& cmd, const std::string& f) {
  CommandLists l = Lists(cmd);
  return "        case " + fishWord(cmd.path) + "\n" +                                    //
         "            set -g " + f + "_subcommands " + fishWords(l.subcommands) + "\n" +  //
         "            set -g " + f + "_valued " + fishWords(l.valued) + "\n" +            //
         "            set -g " + f + "_shared " + fishWords(l.shared) + "\n";
}

// The options of a complete rule that offer what value takes.
std::string valueOptions(const Completion& value, const std::string& f) {
  switch (value.kind) {
    case Completion::Kind::None:
      return "";
    case Completion::Kind::Words:
      return " -a " + fishWord(fishWords(value.words));
    case Completion::Kind::Listed:
      return " -a " + fishWord("(" + f + "_list " + fishWord(value.source) + ")");
    case Completion::Kind::Files:
      return " -F";
    case Completion::Kind::Directories:
      return " -a " + fishWord("(__fish_complete_directories (commandline -ct))");
  }
  return "";
}

struct Names {
  std::string f;        // the prefix of the script's functions and variables
  std::string program;  // the command completed, as a fish word
};

std::string rule(const Names& n, const std::string& condition, const std::string& rest) {
  return "complete -c " + n.program + " -n " + fishWord(n.f + condition) + rest + "\n";
}

std::string rules(const CommandEntry& cmd, const Names& n) {
  std::string path = fishWord(cmd.path);
  std::string out;
  for (const SubcommandEntry& sub : cmd.subcommands) {
    if (!sub.offered) continue;
    out += rule(n, "_offers_subcommands " + path,
                " -a " + fishWord(sub.name) + " -d " + fishWord(sub.shortHelp));
  }
  for (const FlagEntry& flag : cmd.flags) {
    if (!flag.listed) continue;
    std::string options = " -l " + fishWord(flag.name);
    if (flag.shorthand) options += " -s " + fishWord(std::string(1, flag.shorthand));
    if (flag.takesValue) options += flag.value.kind == Completion::Kind::Files ? " -r" : " -x";
    if (flag.value.kind != Completion::Kind::Files) options += valueOptions(flag.value, n.f);
    if (!flag.usage.empty()) options += " -d " + fishWord(flag.usage);
    out += rule(n, "_at " + path, options);
  }
  for (size_t i = 0; i < cmd.args.size(); ++i) {
    std::string options = valueOptions(cmd.args[i], n.f);
    if (!options.empty()) out += rule(n, "_arg " + path + " " + std::to_string(i), options);
  }
  return out;
}

constexpr std::string_view kFunctions = R"fish(
# Reads the words before the cursor as the parser does: the command path,
# the positional words, the shared flags to pass on, and the flag whose
# value the word at the cursor is.
function @F@_walk
    set -g @F@_path ''
    set -g @F@_args
    set -g @F@_forward
    set -g @F@_pending ''
    set -g @F@_dashes ''
    set -l dashes
    @F@_command ''
    set -l tokens (commandline -opc)
    set -l n (count $tokens)
    set -l i 2
    while test $i -le $n
        set -l w $tokens[$i]
        if set -q dashes[1]
            set -a @F@_args $w
        else if test "$w" = --
            set dashes 1
            set -g @F@_dashes 1
        else if string match -q -- '-?*' $w
            set -l name (string split -m1 = -- $w)[1]
            if not string match -q -- '*=*' $w; and contains -- $name $@F@_valued
                if test $i -eq $n
                    set -g @F@_pending $name
                    break
                end
                set i (math $i + 1)
                contains -- $name $@F@_shared; and set -a @F@_forward $w $tokens[$i]
            else if contains -- $name $@F@_shared
                set -a @F@_forward $w
            end
        else if test (count $@F@_args) -eq 0; and contains -- $w $@F@_subcommands
            set -g @F@_path (string trim -- "$@F@_path $w")
            @F@_command $@F@_path
        else
            set -a @F@_args $w
        end
        set i (math $i + 1)
    end
end

function @F@_offers_subcommands -a cmdpath
    @F@_walk
    test "$@F@_path" = "$cmdpath"; and test (count $@F@_args) -eq 0; and test -z "$@F@_pending"
    and test -z "$@F@_dashes"
end

function @F@_at -a cmdpath
    @F@_walk
    test "$@F@_path" = "$cmdpath"
end

function @F@_arg -a cmdpath index
    @F@_walk
    test "$@F@_path" = "$cmdpath"; and test (count $@F@_args) -eq $index; and test -z "$@F@_pending"
end

# The words the program lists for source at this point of the line. fish
# escapes what it inserts, but for a leading "~", which it would expand:
# such a word is not offered.
function @F@_list -a source
    @F@_walk
    set -l prog (commandline -opc)[1]
    $prog $@F@_forward @VALUES@ $source -- $@F@_args 2>/dev/null </dev/null | string match -v -- '~*'
end

complete -c @PROGRAM@ -f
)fish";

}  // namespace

std::string FishScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options) {
  const std::string& program = options.program;
  Names n{Identifier("__", program), fishWord(program)};
  std::string out = "# fish completion for " + program +
                    "\n"
                    "#\n"
                    "# Made by `" +
                    program +
                    " completion fish` from the program's own commands.\n"
                    "# Load it into the running shell with\n"
                    "#     " +
                    program +
                    " completion fish | source\n"
                    "# or install it as " +
                    program +
                    ".fish in a folder of\n"
                    "# $fish_complete_path, such as /usr/share/fish/vendor_completions.d.\n"
                    "\n"
                    "# What the command at a path below the root ('' for the root) accepts:\n"
                    "# the subcommands walked into, the flags that take a value, and the\n"
                    "# shared flags that are passed on to the program when it lists values.\n"
                    "function " +
                    n.f +
                    "_command -a cmdpath\n"
                    "    set -g " +
                    n.f +
                    "_subcommands\n"
                    "    set -g " +
                    n.f +
                    "_valued\n"
                    "    set -g " +
                    n.f +
                    "_shared\n"
                    "    switch $cmdpath\n";
  for (const CommandEntry& cmd : tree) out += commandCase(cmd, n.f);
  std::string functions = ReplaceAll(std::string(kFunctions), "@F@", n.f);
  functions = ReplaceAll(functions, "@VALUES@", fishWord(options.valueCommand));
  out += "    end\nend\n" + ReplaceAll(functions, "@PROGRAM@", n.program) + "\n";
  for (const CommandEntry& cmd : tree) out += rules(cmd, n);
  return out;
}

}  // namespace morva::cli::completion
