#include "commands/commands.h"
#include "commands/complete_values.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

Error unApplyRun(const Factory& f, const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  if (Error err = isVexaAppAvailable(args, f.cmdName())) return err;
  if (Error err = rc->client->UnApplyVexa(rc->ctx, args[0])) return callError(err, rc->xl);
  logger.Printf("Unapply vexa %s success", args[0].c_str());
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> unApplyCmd(const Factory& f) {
  return wrappedCommand(
      cli::CommandSpec{
          .use = "unapply <vexa>",
          .shortHelp = "Revoke access permission to the vexa app.",
          .args = {vexaNames()},
      },
      f, unApplyRun);
}

}  // namespace morva::commands
