#include "commands/deploy.h"

#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {

DeployArgs deployArgs;

cli::Command deployCmd({
    .use = "deploy",
    .shortHelp = "List deploys or resize a running deploy.",
    .suggestFor = {"history"},
});

Error deployRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initDeployCmd() {
  deployCmd.run = wrapError(deployRun);
  deployCmd.example = exampleText(R"(
morvactl deploy <vexa> --all
morvactl deploy <vexa> --id <deployment_id>
morvactl deploy <vexa> <verstr> --region <region> --expect <num>
)");
  cli::FlagSet& f = deployCmd.Flags();
  f.Bool(&deployArgs.all, "all", 'a', false, "");
  f.String(&deployArgs.id, "id", 'i', "", "");
  f.String(&deployArgs.region, "region", 'r', "", "");
  f.Uint32(&deployArgs.expect, "expect", 'e', 0, "");
  return deployCmd;
}

}  // namespace morva::commands
