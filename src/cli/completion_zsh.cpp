// The zsh script: the tree's facts and the walk of the line shared with
// bash, and the function zsh's completion system calls, which hands it the
// words with their descriptions.
#include "cli/completion_model.h"

namespace morva::cli::completion {
namespace {

// After the walk and the choice shared with bash: what zsh itself does.
// @F@ stands for the completion function, @VALUES@ for the value command.
// zsh's own "path" and "words" are left alone: the one is $PATH, the
// other the words of the line.
constexpr std::string_view kDriver = R"zsh(
# Hands zsh the choices.
@F@_offer() {
  [[ -n $prefix ]] && compset -P '*='
  case $kind in
    (words) compadd -a choices ;;
    (flags) _describe -t options flag choices ;;
    (commands) _describe -t commands command choices ;;
    (listed)
      local -a listed
      listed=(${(f)"$("$prog" "${forward[@]}" @VALUES@ "${choices[1]}" -- "${positional[@]}" 2>/dev/null </dev/null)"})
      compadd -a listed
      ;;
    (files) _files ;;
    (dirs) _files -/ ;;
  esac
}

@F@() {
  local prog=${(Q)words[1]} cmdpath= kind= pending= dashes= prefix= typed=
  local -a subcommands offered flags valued shared choices positional forward
  [[ $prog == '~/'* ]] && prog=$HOME/${prog#\~/}
  @F@_walk "${(@Q)words[1,CURRENT-1]}"
  @F@_choose "${words[CURRENT]}"
  @F@_offer
}

# Loaded from $fpath the file is the body of @F@; sourced, it registers it.
if [[ ${funcstack[1]} == @F@ ]]; then
  @F@ "$@"
else
  compdef @F@ @PROGRAM@
fi
)zsh";

}  // namespace

std::string ZshScript(const std::vector<CommandEntry>& tree, const ScriptOptions& options) {
  const std::string& program = options.program;
  std::string f = Identifier("_", program);
  std::string header = "#compdef " + program + "\n" + "# zsh completion for " + program + "\n" +
                       "#\n"
                       "# Made by `" +
                       program +
                       " completion zsh` from the program's own commands.\n"
                       "# Load it into the running shell, after compinit, with\n"
                       "#     source <(" +
                       program +
                       " completion zsh)\n"
                       "# or install it as " +
                       f +
                       " in a folder of $fpath, such as\n"
                       "# /usr/share/zsh/vendor-completions.\n"
                       "\n";
  return BourneScript(tree, options, header, f, true, kDriver);
}

}  // namespace morva::cli::completion
