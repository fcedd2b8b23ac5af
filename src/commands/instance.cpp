#include "records/instance.h"

#include "commands/commands.h"
#include "commands/complete_values.h"
#include "commands/json_output.h"
#include "commands/logger.h"
#include "commands/root.h"
#include "commands/wrap_error.h"
#include "render/layout.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

struct InstanceArgs {
  std::string region;
  std::string release;
  bool all = false;
  bool json = false;  // hidden: the groups as JSON
};

using namespace render;
using api::VexaInstanceGroups;
using api::VexasInstance;
using api::VexasInstancesListRet;

// One table per group, each ended by an empty line so that it aligns alone.
const Layout<VexaInstanceGroups>& instancesLayout() {
  static const Layout<VexaInstanceGroups> layout{
      Each(&VexaInstanceGroups::Items, "g",
           Layout<VexasInstancesListRet>{
               Row("ID", "Ctime", "Status", "Region", "Verstr"),
               Each(&VexasInstancesListRet::Instances,
                    Layout<VexasInstance>{
                        Row(&VexasInstance::ID, &VexasInstance::Ctime, &VexasInstance::Status,
                            Outer<VexasInstancesListRet>("g", &VexasInstancesListRet::Region),
                            Outer<VexasInstancesListRet>("g", &VexasInstancesListRet::Verstr))}),
               "\n"})};
  return layout;
}

Error instanceRun(const Factory& f, const InstanceArgs& instanceArgs,
                  const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  if (Error err = isVexaAppAvailable(args, f.cmdName())) return err;
  api::VexasInstancesListArgs filter;
  if (!instanceArgs.all) {
    // Without any selector only the help, with its three forms, is shown.
    if (instanceArgs.region.empty() && instanceArgs.release.empty()) return usageError("");
    filter.Region = instanceArgs.region;
    filter.ReleaseVer = instanceArgs.release;
  }
  Result<VexaInstanceGroups> groups = rc->client->GetVexaInstances(rc->ctx, args[0], filter);
  if (groups.err) return callError(groups.err, rc->xl);
  if (instanceArgs.json) {
    printJSON(logger, *groups);
    return {};
  }
  printLayout(*f.Out, instancesLayout(), *groups);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> instanceCmd(const Factory& f) {
  auto cmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "instance <vexa>",
      .shortHelp = "List instances.",
      .args = {vexaNames()},
  });
  auto instanceArgs = std::make_shared<InstanceArgs>();
  cmd->run = wrapError([f, instanceArgs](cli::Command&, const std::vector<std::string>& args) {
    return instanceRun(f, *instanceArgs, args);
  });
  cmd->example = exampleText(f.cmdName(), R"(
morvactl instance <vexa> --all
morvactl instance <vexa> --region <region>
morvactl instance <vexa> --release <release>
)");
  cli::FlagSet& flags = cmd->Flags();
  flags.Bool(&instanceArgs->all, "all", 'a', false, "");
  flags.String(&instanceArgs->region, "region", 'r', "", "").completion = regionNames();
  flags.String(&instanceArgs->release, "release", 'l', "", "").completion = releaseVersions();
  addJSONFlag(*cmd, &instanceArgs->json);
  return cmd;
}

}  // namespace morva::commands
