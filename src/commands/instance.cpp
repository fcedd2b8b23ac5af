#include "commands/instance.h"

#include "commands/client.h"
#include "commands/command_errors.h"
#include "commands/complete_values.h"
#include "commands/logger.h"
#include "commands/root.h"
#include "commands/wrap_error.h"
#include "records/instance.h"
#include "render/layout.h"

namespace morva::commands {

InstanceArgs instanceArgs;

cli::Command instanceCmd({
    .use = "instance <vexa>",
    .shortHelp = "List instances.",
});

namespace {

using namespace render;
using api::VexasInstance;
using api::VexasInstancesListRet;

// One table per group, each ended by an empty line so that it aligns alone.
const Layout<std::vector<VexasInstancesListRet>> instancesLayout{
    Each(self, "g",
         Layout<VexasInstancesListRet>{
             Row("ID", "Ctime", "Status", "Region", "Verstr"),
             Each(&VexasInstancesListRet::Instances,
                  Layout<VexasInstance>{
                      Row(&VexasInstance::ID, &VexasInstance::Ctime, &VexasInstance::Status,
                          Outer<VexasInstancesListRet>("g", &VexasInstancesListRet::Region),
                          Outer<VexasInstancesListRet>("g", &VexasInstancesListRet::Verstr))}),
             "\n"})};

}  // namespace

Error instanceRun(cli::Command&, const std::vector<std::string>& args) {
  Result<ReqClient> rc = obtainReqClient();
  if (rc.err) return rc.err;
  if (Error err = isVexaAppAvailable(args)) return err;
  api::VexasInstancesListArgs filter;
  if (!instanceArgs.all) {
    // Without any selector only the help, with its three forms, is shown.
    if (instanceArgs.region.empty() && instanceArgs.release.empty()) return usageError("");
    filter.Region = instanceArgs.region;
    filter.ReleaseVer = instanceArgs.release;
  }
  Result<std::vector<VexasInstancesListRet>> groups =
      rc->client->GetVexaInstances(rc->ctx, args[0], filter);
  if (groups.err) return callError(groups.err, rc->xl);
  logger.Print(renderIdent(instancesLayout, *groups));
  return {};
}

cli::Command& initInstanceCmd() {
  instanceCmd.run = wrapError(instanceRun);
  instanceCmd.args = {vexaNames()};
  instanceCmd.example = exampleText(R"(
morvactl instance <vexa> --all
morvactl instance <vexa> --region <region>
morvactl instance <vexa> --release <release>
)");
  cli::FlagSet& f = instanceCmd.Flags();
  f.Bool(&instanceArgs.all, "all", 'a', false, "");
  f.String(&instanceArgs.region, "region", 'r', "", "").completion = regionNames();
  f.String(&instanceArgs.release, "release", 'l', "", "").completion = releaseVersions();
  return instanceCmd;
}

}  // namespace morva::commands
