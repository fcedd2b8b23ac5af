// The bash script: the tree's facts and the walk of the line shared with
// zsh, and the function bash calls at TAB, which fills COMPREPLY.
#include "cli/completion_model.h"

namespace morva::cli::completion {
namespace {

// After the walk and the choice shared with zsh: what bash itself does.
// @F@ stands for the function prefix, @VALUES@ for the value command.
constexpr std::string_view kDriver = R"sh(
# Adds to COMPREPLY the choices that begin with typed, each led by prefix.
# bash inserts a reply as it stands, so one with a character that a shell
# might take for more than itself is quoted: a name the program lists must
# not run or expand anything.
@F@_offer() {
  local c quote=1
  case $kind in
    listed)
      mapfile -t choices < <("$prog" "${forward[@]}" @VALUES@ "${choices[0]}" -- "${positional[@]}" 2>/dev/null </dev/null)
      ;;
    files | dirs)
      # bash quotes the names of files itself.
      quote=
      compopt -o filenames 2>/dev/null
      [[ $kind == files ]] && kind=-f || kind=-d
      mapfile -t choices < <(compgen "$kind" -- "$typed")
      ;;
    words | flags | commands) ;;
    *) return ;;
  esac
  # bash replaces only what follows the word's last break character (such
  # as ':' or '='), so that part is cut from the choices as well.
  typed=$prefix$typed
  local breaks=${COMP_WORDBREAKS//[^:=]/} cut=
  if [[ -n $breaks && $typed == *["$breaks"]* ]]; then cut=${typed%"${typed##*["$breaks"]}"}; fi
  for c in "${choices[@]}"; do
    c=$prefix$c
    [[ $c == "$typed"* ]] || continue
    c=${c#"$cut"}
    [[ -n $quote && $c == *[!A-Za-z0-9._:/@+=,-]* ]] && printf -v c %q "$c"
    COMPREPLY+=("$c")
  done
}

@F@() {
  local line=${COMP_LINE:0:COMP_POINT} cur=
  local -a line_words=()
  read -ra line_words <<<"$line"
  if [[ $line != *[[:space:]] ]]; then
    cur=${line_words[${#line_words[@]} - 1]}
    unset 'line_words[${#line_words[@]} - 1]'
  fi
  ((${#line_words[@]})) || return
  local prog=${line_words[0]} cmdpath= kind= pending= dashes= prefix= typed=
  [[ $prog == '~/'* ]] && prog=$HOME/${prog#'~/'}
  local -a subcommands=() offered=() flags=() valued=() shared=() choices=() positional=() forward=()
  @F@_walk "${line_words[@]}"
  @F@_choose "$cur"
  COMPREPLY=()
  @F@_offer
}

complete -F @F@ @PROGRAM@
)sh";

}  // namespace

std::string BashScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options) {
  const std::string& program = options.program;
  std::string p = Identifier("__", program);
  std::string header = "# bash completion for " + program + "\n" +
                       "#\n"
                       "# Made by `" +
                       program +
                       " completion bash` from the program's own commands.\n"
                       "# Load it into the running shell with\n"
                       "#     source <(" +
                       program +
                       " completion bash)\n"
                       "# or install it as /usr/share/bash-completion/completions/" +
                       program +
                       ".\n"
                       "\n";
  return BourneScript(tree, options, header, p, false, kDriver);
}

}  // namespace morva::cli::completion
