#include "records/release.h"

#include "commands/commands.h"
#include "commands/complete_values.h"
#include "commands/json_output.h"
#include "commands/logger.h"
#include "commands/release_build.h"
#include "commands/root.h"
#include "commands/wrap_error.h"
#include "records/vexa.h"
#include "render/layout.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

struct ReleaseArgs {
  bool detail = false;
  std::string mkconfig;
  std::string config;
  bool json = false;  // hidden: the views as JSON
};

using namespace render;
using api::ListedReleaseDetail;
using api::Release;
using api::ReleaseDetail;
using api::Runtime;
using api::RuntimeView;

const char* const kVerboseHint = "Add -d params to view verbose info";

// The layouts are made on first use, not by every process at start-up.

// One release's cells in the release table, of a ListedRelease (brief) or
// a ReleaseDetail (detailed).
template <class R>
const Layout<R>& releaseRow() {
  using Health = decltype(R::HealthCk);
  static const Layout<R> layout{Row(
      &R::Verstr, &R::Image, &R::Flavor, &R::Desc, Field(&R::HealthCk, &Health::Path),
      Field(&R::HealthCk, &Health::Timeout), &R::LogFilePaths, DateTime(&R::Ctime), Json(&R::Env))};
  return layout;
}

// The releases of a vexa, brief (VexaBrief) or detailed (VexaDetail).
template <class V, class R>
Layout<V> releaseTable(std::vector<R> V::*releases) {
  return Layout<V>{Row("Mode:", &V::Mode), "\nReleases:\n",
                   Row("Version", "Image", "Flavor", "Desc", "Health Check Path",
                       "Health Check Timeout", "LogFilePaths", "Ctime", "Env"),
                   Each(releases, releaseRow<R>())};
}

const Layout<api::VexaBrief>& vexaBriefLayout() {
  static const Layout<api::VexaBrief> layout = releaseTable(&api::VexaBrief::Release);
  return layout;
}

const Layout<api::VexaDetail>& vexaDetailLayout() {
  static const Layout<api::VexaDetail> layout = releaseTable(&api::VexaDetail::ReleaseDetail);
  return layout;
}

const Layout<api::VexaDetail>& vexaDeploysLayout() {
  static const Layout<api::VexaDetail> layout{
      "Deploys:\n", Row("Version", "Region", "Expect", "Actual"),
      Each(&api::VexaDetail::ReleaseDetail, "r",
           Layout<ListedReleaseDetail>{
               Each(&ListedReleaseDetail::Instances,
                    Layout<RuntimeView>{
                        Row(Outer<ListedReleaseDetail>("r", &ListedReleaseDetail::Verstr),
                            &RuntimeView::Region, &RuntimeView::Expect, &RuntimeView::Actual)})})};
  return layout;
}

const Layout<Release>& releaseSheet() {
  static const Layout<Release> layout{
      Row("Version:", &Release::Verstr),
      Row("Image:", &Release::Image),
      Row("Flavor:", &Release::Flavor),
      Row("Desc:", &Release::Desc),
      Row("Health Check Path:", Field(&Release::HealthCk, &api::HealthCheck::Path)),
      Row("Health Check Timeout:", Field(&Release::HealthCk, &api::HealthCheck::Timeout)),
      Row("LogFilePaths:", &Release::LogFilePaths),
      Row("Ctime:", DateTime(&Release::Ctime)),
      Row("Env:", Json(&Release::Env))};
  return layout;
}

const Layout<ReleaseDetail>& releaseDeploysLayout() {
  static const Layout<ReleaseDetail> layout{
      "Deploys:\n", Row("Region", "Expect", "Actual"),
      Each(&ReleaseDetail::Instances,
           Layout<Runtime>{Row(&Runtime::Region, &Runtime::Expect, &Runtime::Actual)})};
  return layout;
}

Error vexaInfo(const ConsoleLogger& logger, const ReqClient& rc, bool detailed, bool json,
               const std::string& vexa) {
  if (!detailed) {
    Result<api::VexaBrief> brief = rc.client->GetVexaInfoBrief(rc.ctx, vexa);
    if (brief.err) return callError(brief.err, rc.xl);
    if (json) {
      printJSON(logger, *brief);
      return {};
    }
    printLayout(logger.stream(), vexaBriefLayout(), *brief);
    logger.Println();
    logger.Print(kVerboseHint);
    return {};
  }
  Result<api::VexaDetail> detail = rc.client->GetVexaInfoDetail(rc.ctx, vexa);
  if (detail.err) return callError(detail.err, rc.xl);
  if (json) {
    printJSON(logger, *detail);
    return {};
  }
  printLayout(logger.stream(), vexaDetailLayout(), *detail);
  logger.Println();
  printLayout(logger.stream(), vexaDeploysLayout(), *detail);
  return {};
}

Error releaseInfo(const ConsoleLogger& logger, const ReqClient& rc, bool detailed, bool json,
                  const std::string& vexa, const std::string& version) {
  if (!detailed) {
    Result<Release> brief = rc.client->GetReleaseInfoBrief(rc.ctx, vexa, version);
    if (brief.err) return callError(brief.err, rc.xl);
    if (json) {
      printJSON(logger, *brief);
      return {};
    }
    printLayout(logger.stream(), releaseSheet(), *brief);
    logger.Println();
    logger.Print(kVerboseHint);
    return {};
  }
  Result<ReleaseDetail> detail = rc.client->GetReleaseInfoDetail(rc.ctx, vexa, version);
  if (detail.err) return callError(detail.err, rc.xl);
  if (json) {
    printJSON(logger, *detail);
    return {};
  }
  printLayout(logger.stream(), releaseSheet(), static_cast<const Release&>(*detail));
  logger.Println();
  printLayout(logger.stream(), releaseDeploysLayout(), *detail);
  return {};
}

Error releaseRun(const Factory& f, const ReleaseArgs& releaseArgs,
                 const std::vector<std::string>& args) {
  // Every form needs stored keys, writing the description file included.
  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  if (!releaseArgs.mkconfig.empty()) return initRun(f, releaseArgs.mkconfig);
  if (!releaseArgs.config.empty()) return buildRun(f, releaseArgs.config);
  if (Error err = isVexaAppAvailable(args, f.cmdName())) return err;
  if (args.size() == 1) {
    return vexaInfo(f.logger(), *rc, releaseArgs.detail, releaseArgs.json, args[0]);
  }
  return releaseInfo(f.logger(), *rc, releaseArgs.detail, releaseArgs.json, args[0], args[1]);
}

}  // namespace

std::unique_ptr<cli::Command> releaseCmd(const Factory& f) {
  auto cmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "release",
      .shortHelp = "List releases or create one release.",
      .suggestFor = {"build", "init", "info", "version", "versions"},
      .args = {vexaNames(), releaseVersions()},
  });
  auto releaseArgs = std::make_shared<ReleaseArgs>();
  cmd->run = wrapError([f, releaseArgs](cli::Command&, const std::vector<std::string>& args) {
    return releaseRun(f, *releaseArgs, args);
  });
  cmd->example = exampleText(f.cmdName(),
                             "\nmorvactl release <vexa>\tlist releases\n"
                             "morvactl release <vexa> <version>\tview release\n"
                             "morvactl release --mkconfig <path>\tcreate zarn.yml\n"
                             "morvactl release --config <path>\tbuild one release from zarn.yml\n");
  cli::FlagSet& flags = cmd->Flags();
  flags.Bool(&releaseArgs->detail, "detail", 'd', false, "show instances");
  // Both take the folder of the description file.
  flags.String(&releaseArgs->mkconfig, "mkconfig", 'i', "", "init zarn.yml").completion =
      cli::Directories();
  flags.String(&releaseArgs->config, "config", 'c', "", "config path").completion =
      cli::Directories();
  addJSONFlag(*cmd, &releaseArgs->json);
  return cmd;
}

}  // namespace morva::commands
