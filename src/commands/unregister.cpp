#include "commands/commands.h"
#include "commands/complete_values.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

Error unRegisterRun(const Factory& f, const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  if (args.empty()) return usageError("Missing vexa name.");
  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  const std::string& name = args[0];
  logger.Printf("Unregistering vexa %s...", name.c_str());
  if (Error err = rc->client->DeleteVexa(rc->ctx, name)) return callError(err, rc->xl);
  logger.Print("Unregister vexa " + name + " succeed.");
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> unRegisterCmd(const Factory& f) {
  return wrappedCommand(
      cli::CommandSpec{
          .use = "unregister <vexa>",
          .shortHelp = "Unregister an vexa.",
          .suggestFor = {"unreg"},
          .args = {vexaNames()},
      },
      f, unRegisterRun);
}

}  // namespace morva::commands
