#include "commands/wrap_error.h"

#include "errors/cli_error.h"

namespace morva::commands {

cli::RunFunc wrapError(cli::RunFunc run) {
  return [run = std::move(run)](cli::Command& cmd, const std::vector<std::string>& args) {
    Error err = run(cmd, args);
    const auto* cliErr = err.As<errors::vexaCliError>();
    if (!cliErr || cliErr->ErrCode != errors::ErrCodeUsage) return err;
    cmd.Print(cliErr->Error() + "\n\n");
    cmd.Help();
    return Error();
  };
}

}  // namespace morva::commands
