#include "commands/completion.h"

#include "commands/commands.h"
#include "commands/complete_values.h"
#include "commands/root.h"
#include "commands/wrap_error.h"
#include "platform/console.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

const cli::CommandSpec completionSpec{
    .use = "completion <shell>",
    .shortHelp = "Print a shell completion script.",
    .longHelp =
        "Prints a script that teaches a shell to complete morvactl's command lines at\n"
        "TAB: command names, flags, the fixed values of flags such as --show, and the\n"
        "names the controller knows: vexas, their versions, regions and stored images.\n"
        "Those are asked for when TAB is pressed; when nobody is logged in, or the\n"
        "controller has not answered within 2 seconds, none are offered and nothing is\n"
        "shown. A name with a character that a shell might act on (a blank, a quote,\n"
        "$, ;, a backtick) is never offered.\n"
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
};

Error completionRun(cli::Command& root, const std::vector<std::string>& args) {
  if (args.empty()) return usageError("Missing shell: bash, zsh, fish or powershell.");
  Result<std::string> script = completionScript(root, args[0]);
  if (script.err) return script.err;
  root.Print(*script);
  return {};
}

}  // namespace

Result<std::string> completionScript(cli::Command& root, const std::string& shell) {
  root.Prepare();
  return cli::CompletionScript(shell, root,
                               {.program = "morvactl", .valueCommand = kCompleteCommand});
}

std::unique_ptr<cli::Command> completionCmd(const Factory&) {
  auto cmd = std::make_unique<cli::Command>(completionSpec);
  cmd->run = wrapError([](cli::Command& self, const std::vector<std::string>& args) {
    // The script is of the whole tree, whose root is above this command.
    return completionRun(*self.Parent(), args);
  });
  return cmd;
}

}  // namespace morva::commands
