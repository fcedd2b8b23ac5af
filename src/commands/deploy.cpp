#include "commands/commands.h"
#include "commands/complete_values.h"
#include "commands/deploy_sort.h"
#include "commands/deploy_wait.h"
#include "commands/hidden_flags.h"
#include "commands/json_output.h"
#include "commands/logger.h"
#include "commands/root.h"
#include "commands/wrap_error.h"
#include "records/deployment.h"
#include "render/layout.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

struct DeployArgs {
  std::string region;
  uint32_t expect = 0;
  bool all = false;
  std::string id;
  // Hidden: wait until the deploy runs, for up to timeout.
  bool wait = false;
  std::string timeout = "10m";
  bool json = false;  // hidden: the listing forms print JSON
};

using namespace render;
using api::Deployment;

const Layout<std::vector<Deployment>>& deployLayout() {
  static const Layout<std::vector<Deployment>> layout{
      Row("Version", "Expect", "Region", "Created", "Id", "Status", "Message"),
      Each(self,
           Layout<Deployment>{Row(&Deployment::Verstr, &Deployment::Expect, &Deployment::Region,
                                  DateTime(&Deployment::Ctime), &Deployment::Id,
                                  &Deployment::Status, &Deployment::Message)})};
  return layout;
}

// The count must be given as a word of its own: "--expect=3" and "-e3"
// are parsed, yet do not count as giving it. Words after "--" are
// arguments, never flags: "-- --expect 2" gives no count (the parsed one
// would be 0, which scales a deploy to nothing).
bool expectTyped(const Invocation& invocation) {
  for (const std::string& word : invocation.words) {
    if (word == "--") return false;
    if (word == "--expect" || word == "-e") return true;
  }
  return false;
}

// The listing forms: every deploy of the vexa oldest first (--all), or one by id.
Error historyRun(const Factory& f, const DeployArgs& deployArgs,
                 const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  if (Error err = isVexaAppAvailable(args, f.cmdName())) return err;
  const std::string& vexa = args[0];
  if (deployArgs.all) {
    Result<std::vector<Deployment>> list = rc->client->ListDeployments(rc->ctx, vexa);
    if (list.err) return callError(list.err, rc->xl);
    deploySortByTime(*list).Sort();
    if (deployArgs.json) {
      printJSON(logger, *list);
      return {};
    }
    if (list->empty()) {
      logger.Print(withCmdName(f.cmdName(), "please run `",
                               " deploy <vexa> <verstr> --region <region> --expect <num>` to "
                               "deploy one version"));
      return {};
    }
    logger.Print(renderIdent(deployLayout(), *list));
    return {};
  }
  Result<Deployment> one = rc->client->GetDeployment(rc->ctx, vexa, deployArgs.id);
  if (one.err) return callError(one.err, rc->xl);
  if (deployArgs.json) {
    printJSON(logger, *one);
    return {};
  }
  logger.Print(renderIdent(deployLayout(), std::vector<Deployment>{*one}));
  return {};
}

Error deployRun(const Factory& f, const DeployArgs& deployArgs,
                const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  if (deployArgs.all || !deployArgs.id.empty()) return historyRun(f, deployArgs, args);
  if (Error err = isVexaAppAvailable(args, f.cmdName())) return err;
  const std::string& vexa = args[0];
  if (args.size() == 1) {
    return usageError(withCmdName(f.cmdName(), "Missing version number, run `",
                                  " version " + vexa + "` to find one"));
  }
  if (deployArgs.region.empty()) {
    return usageError(
        withCmdName(f.cmdName(), "Missing `--region <region>`, run `", " region` to find one."));
  }
  if (!expectTyped(f.invocation)) return usageError("Missing `--expect <num>`.");
  Result<std::chrono::nanoseconds> timeout =
      flagDuration("--timeout", deployArgs.timeout, "10m or 90s");
  if (deployArgs.wait && timeout.err) return timeout.err;

  const std::string& version = args[1];
  api::DeploymentArgs deploy{
      .Verstr = version, .Region = deployArgs.region, .Expect = deployArgs.expect};
  Result<api::DeploymentRet> ret = rc->client->CreateDeployment(rc->ctx, vexa, deploy);
  if (ret.err) return callError(ret.err, rc->xl);
  logger.Print("Deploy success");
  logger.Print(
      withCmdName(f.cmdName(), "Please run `",
                  " deploy " + vexa + " --id " + ret->DeploymentID + "` to view you deploy"));
  logger.Print(withCmdName(f.cmdName(), "Please run `",
                           " release " + vexa + " " + version + " -d` to view you release"));
  if (!deployArgs.wait) return {};
  return waitForDeploy(*rc,
                       deployWait{.vexa = vexa,
                                  .version = version,
                                  .region = deployArgs.region,
                                  .deploymentId = ret->DeploymentID,
                                  .expect = deployArgs.expect,
                                  .timeout = *timeout,
                                  .now = f.invocation.now},
                       *f.Err);
}

}  // namespace

std::unique_ptr<cli::Command> deployCmd(const Factory& f) {
  auto cmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "deploy",
      .shortHelp = "List deploys or resize a running deploy.",
      .suggestFor = {"history"},
      .args = {vexaNames(), releaseVersions()},
  });
  auto deployArgs = std::make_shared<DeployArgs>();
  cmd->run = wrapError([f, deployArgs](cli::Command&, const std::vector<std::string>& args) {
    return deployRun(f, *deployArgs, args);
  });
  cmd->example = exampleText(f.cmdName(), R"(
morvactl deploy <vexa> --all
morvactl deploy <vexa> --id <deployment_id>
morvactl deploy <vexa> <verstr> --region <region> --expect <num>
)");
  cli::FlagSet& flags = cmd->Flags();
  flags.Bool(&deployArgs->all, "all", 'a', false, "");
  flags.String(&deployArgs->id, "id", 'i', "", "");
  flags.String(&deployArgs->region, "region", 'r', "", "").completion = regionNames();
  flags.Uint32(&deployArgs->expect, "expect", 'e', 0, "");
  offeredHidden(flags.Bool(&deployArgs->wait, "wait", 0, false,
                           "after the deploy, wait until it runs with its instances"));
  offeredHidden(flags.String(&deployArgs->timeout, "timeout", 0, "10m",
                             "how long --wait waits before it gives up"));
  addJSONFlag(*cmd, &deployArgs->json);
  return cmd;
}

}  // namespace morva::commands
