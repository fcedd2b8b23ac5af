#include "commands/attach.h"

#include "commands/command_errors.h"
#include "commands/complete_values.h"
#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {

AttachArgs attachArgs;

cli::Command attachCmd({
    .use = "attach",
    .shortHelp = "Attach into a running instance",
    .suggestFor = {"exec"},
});

Error attachRun(cli::Command&, const std::vector<std::string>&) {
  return usageError("Attach is currently not supported on Windows.");
}

cli::Command& initAttachCmd() {
  attachCmd.run = wrapError(attachRun);
  attachCmd.args = {vexaNames()};
  attachCmd.example = replaceToolName(
      "  morvactl attach <vexa> --region <region> --instance <instanceId>", cmdName());
  cli::FlagSet& f = attachCmd.Flags();
  f.String(&attachArgs.region, "region", 'r', "", "").completion = regionNames();
  f.String(&attachArgs.instId, "instance", 'i', "", "");
  return attachCmd;
}

}  // namespace morva::commands
