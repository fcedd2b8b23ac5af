#include "commands/commands.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

Error applyRun(const Factory& f, const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  if (Error err = isVexaAppAvailable(args, f.cmdName())) return err;
  if (Error err = rc->client->ApplyVexa(rc->ctx, args[0])) return callError(err, rc->xl);
  logger.Printf("Apply vexa %s success", args[0].c_str());
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> applyCmd(const Factory& f) {
  return wrappedCommand(
      cli::CommandSpec{
          .use = "apply <vexa>",
          .shortHelp =
              "Request access permission to the vexa app from others (or 3rd party vexa service).",
      },
      f, applyRun);
}

}  // namespace morva::commands
