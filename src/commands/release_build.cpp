#include "commands/release_build.h"

#include "commands/client.h"
#include "commands/command_errors.h"
#include "commands/logger.h"
#include "commands/release_spec.h"
#include "commands/start_folder.h"
#include "platform/fs.h"
#include "platform/workdir.h"
#include "render/layout.h"

namespace morva::commands {
namespace {

using namespace render;

const std::string kSpecFile(defaultSpecFileName);
// Far more than any release needs, far less than would strain the reader.
constexpr size_t kSpecFileLimit = 16 * 1024 * 1024;

// Both forms work in dir, which must be a directory (not the file itself).
Result<std::string> enter(const std::string& dir) {
  if (Error err = enterFolder(dir)) return err;
  Result<std::string> wd = platform::Getwd();
  if (wd.err) return wd.err;
  return platform::JoinPath(*wd, kSpecFile);
}

struct buildSummary {
  std::string VexaName;
  api::ReleaseArgs Args;
};

const Layout<buildSummary>& buildSummaryLayout() {
  static const Layout<buildSummary> layout{
      Row("Vexa:", &buildSummary::VexaName),
      Row("Version:", Field(&buildSummary::Args, &api::ReleaseArgs::Verstr)),
      Row("Image:", Field(&buildSummary::Args, &api::ReleaseArgs::Image)),
      Row("Flavor:", Field(&buildSummary::Args, &api::ReleaseArgs::Flavor)),
      Row("Desc:", Field(&buildSummary::Args, &api::ReleaseArgs::Desc)),
      Row("Env:", Json(Field(&buildSummary::Args, &api::ReleaseArgs::Env)))};
  return layout;
}

api::ReleaseArgs releaseArgsOf(const buildArgs& spec) {
  return api::ReleaseArgs{.Verstr = spec.Verstr,
                          .Desc = spec.Desc,
                          .Image = spec.Image,
                          .Flavor = spec.Flavor,
                          .MntPath = spec.MountPath,
                          .Port = spec.Port,
                          .HealthCk = spec.HealthCk,
                          .Env = spec.Env,
                          .LogFilePaths = spec.LogFilePaths};
}

}  // namespace

Error initRun(const std::string& dir) {
  Result<std::string> path = enter(dir);
  if (path.err) return path.err;
  logger.Printf("write default spec to %s", path->c_str());
  logger.Println();
  logger.Print(std::string("-----content-----") + std::string(defaultSpec) + "----------");
  // Written in place, not swapped: a link is followed to the file it names,
  // an existing file keeps its permissions, and the folder need not be
  // writable.
  return platform::WriteFile(kSpecFile, defaultSpec, 0600);
}

Error buildRun(const Factory& f, const std::string& dir) {
  Result<std::string> path = enter(dir);
  if (path.err) return path.err;
  logger.Printf("Use the config file of %s", path->c_str());
  Result<std::string> text = platform::ReadRegularFile(kSpecFile, kSpecFileLimit);
  if (text.err) {
    if (platform::IsNotExist(text.err)) {
      return usageError(
          withCmdName("Missing zarn.yaml, run `", " release --mkconfig <path>` to generate one."));
    }
    return text.err;
  }
  Result<buildArgs> spec = decodeBuildArgs(*text);
  if (spec.err) return spec.err;

  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  buildSummary summary{spec->VexaName, releaseArgsOf(*spec)};
  if (Error err = rc->client->CreateRelease(rc->ctx, summary.VexaName, summary.Args)) {
    return callError(err, rc->xl);
  }
  logger.Print("Build success");
  logger.Print(renderIdent(buildSummaryLayout(), summary));
  logger.Print(withCmdName("You can also see the release via run `",
                           " release " + summary.VexaName + " -d`"));
  return {};
}

}  // namespace morva::commands
