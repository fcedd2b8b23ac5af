#include "commands/unapply.h"

#include "commands/client.h"
#include "commands/command_errors.h"
#include "commands/complete_values.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command unApplyCmd({
    .use = "unapply <vexa>",
    .shortHelp = "Revoke access permission to the vexa app.",
});

Error unApplyRun(cli::Command&, const std::vector<std::string>& args) {
  Result<ReqClient> rc = obtainReqClient();
  if (rc.err) return rc.err;
  if (Error err = isVexaAppAvailable(args)) return err;
  if (Error err = rc->client->UnApplyVexa(rc->ctx, args[0])) return callError(err, rc->xl);
  logger.Printf("Unapply vexa %s success", args[0].c_str());
  return {};
}

cli::Command& initUnApplyCmd() {
  unApplyCmd.run = wrapError(unApplyRun);
  unApplyCmd.args = {vexaNames()};
  return unApplyCmd;
}

}  // namespace morva::commands
