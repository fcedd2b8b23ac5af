#include "commands/unregister.h"

#include "commands/client.h"
#include "commands/command_errors.h"
#include "commands/complete_values.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command unRegisterCmd({
    .use = "unregister <vexa>",
    .shortHelp = "Unregister an vexa.",
    .suggestFor = {"unreg"},
});

Error unRegisterRun(cli::Command&, const std::vector<std::string>& args) {
  if (args.empty()) return usageError("Missing vexa name.");
  Result<ReqClient> rc = obtainReqClient();
  if (rc.err) return rc.err;
  const std::string& name = args[0];
  logger.Printf("Unregistering vexa %s...", name.c_str());
  if (Error err = rc->client->DeleteVexa(rc->ctx, name)) return callError(err, rc->xl);
  logger.Print("Unregister vexa " + name + " succeed.");
  return {};
}

cli::Command& initUnRegisterCmd() {
  unRegisterCmd.run = wrapError(unRegisterRun);
  unRegisterCmd.args = {vexaNames()};
  return unRegisterCmd;
}

}  // namespace morva::commands
