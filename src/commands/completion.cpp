#include "commands/completion.h"

#include "commands/command_errors.h"
#include "commands/complete_values.h"
#include "commands/root.h"
#include "commands/wrap_error.h"
#include "platform/console.h"

namespace morva::commands {

cli::Command completionCmd({
    .use = "completion <shell>",
    .shortHelp = "Print a shell completion script.",
    .longHelp = "Prints a script that teaches a shell to complete morvactl's command lines at\n"
                "TAB: command names, flags, the fixed values of flags such as --show, and the\n"
                "names the controller knows: vexas, their versions, regions and stored images.\n"
                "Those are asked for when TAB is pressed; when nobody is logged in, or the\n"
                "controller has not answered within 2 seconds, none are offered and nothing is\n"
                "shown.\n"
                "\n"
                "The shell is bash, zsh, fish or powershell. To complete in the running shell:\n"
                "    bash:        source <(morvactl completion bash)\n"
                "    zsh:         source <(morvactl completion zsh)     (after compinit)\n"
                "    fish:        morvactl completion fish | source\n"
                "    powershell:  morvactl completion powershell | Out-String | Invoke-Expression\n"
                "Put that line in the shell's start-up file (~/.bashrc, ~/.zshrc,\n"
                "~/.config/fish/config.fish, $PROFILE) to have it in every session. The\n"
                "Debian package installs the scripts where bash, zsh and fish find them.\n",
    .hidden = true,
    .args = {cli::Words(cli::CompletionShells())},
});

Result<std::string> completionScript(const std::string& shell) {
  RootCmd.Prepare();
  return cli::CompletionScript(shell, RootCmd,
                               {.program = "morvactl", .valueCommand = completeCmd.Name()});
}

Error completionRun(cli::Command&, const std::vector<std::string>& args) {
  if (args.empty()) return usageError("Missing shell: bash, zsh, fish or powershell.");
  Result<std::string> script = completionScript(args[0]);
  if (script.err) return script.err;
  // A failed write is reported once, at exit (ConsoleWriteError).
  IgnoreError(platform::WriteStdout(*script));
  return {};
}

cli::Command& initCompletionCmd() {
  completionCmd.run = wrapError(completionRun);
  return completionCmd;
}

}  // namespace morva::commands
