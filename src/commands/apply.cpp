#include "commands/apply.h"

#include "commands/client.h"
#include "commands/command_errors.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command applyCmd({
    .use = "apply <vexa>",
    .shortHelp =
        "Request access permission to the vexa app from others (or 3rd party vexa service).",
});

Error applyRun(cli::Command&, const std::vector<std::string>& args) {
  Result<ReqClient> rc = obtainReqClient();
  if (rc.err) return rc.err;
  if (Error err = isVexaAppAvailable(args)) return err;
  if (Error err = rc->client->ApplyVexa(rc->ctx, args[0])) return callError(err, rc->xl);
  logger.Printf("Apply vexa %s success", args[0].c_str());
  return {};
}

cli::Command& initApplyCmd() {
  applyCmd.run = wrapError(applyRun);
  return applyCmd;
}

}  // namespace morva::commands
