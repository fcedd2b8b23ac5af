#include "commands/release_build.h"

#include "commands/logger.h"
#include "platform/fs.h"
#include "platform/workdir.h"
#include "releasefile/release_spec.h"
#include "render/layout.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

using namespace render;

// Far more than any release needs, far less than would strain the reader.
constexpr size_t kSpecFileLimit = 16 * 1024 * 1024;

const std::string kSpecFile(releasefile::defaultSpecFileName);

// A failure on the file names it as it is named within its folder: the
// form its lines have always had.
Error namedInFolder(const Error& err) {
  const auto* failed = err.As<platform::PathError>();
  if (failed == nullptr) return err;
  return MakeError<platform::PathError>(failed->op(), kSpecFile, failed->code(), failed->reason(),
                                        failed->NotExist());
}

// Both forms work on the file in dir, which must be a directory (not the
// file itself); a relative dir is taken from where the command started.
Result<std::string> specFileIn(const Invocation& invocation, const std::string& dir) {
  Result<std::string> folder = platform::FolderPath(dir, invocation.workDir);
  if (folder.err) return folder.err;
  return platform::JoinPath(*folder, kSpecFile);
}

// Joins the vexa name to the request arguments, which do not hold it, so that one layout can print
// both.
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

api::ReleaseArgs releaseArgsOf(const releasefile::buildArgs& spec) {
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

Error initRun(const Factory& f, const std::string& dir) {
  const ConsoleLogger logger = f.logger();
  Result<std::string> path = specFileIn(f.invocation, dir);
  if (path.err) return path.err;
  logger.Printf("write default spec to %s", path->c_str());
  logger.Println();
  logger.Print(std::string("-----content-----") + std::string(releasefile::defaultSpec) +
               "----------");
  // Written in place, not swapped: a link is followed to the file it names,
  // an existing file keeps its permissions, and the folder need not be
  // writable.
  return namedInFolder(platform::WriteFile(*path, releasefile::defaultSpec, 0600));
}

Error buildRun(const Factory& f, const std::string& dir) {
  const ConsoleLogger logger = f.logger();
  Result<std::string> path = specFileIn(f.invocation, dir);
  if (path.err) return path.err;
  logger.Printf("Use the config file of %s", path->c_str());
  Result<std::string> text = platform::ReadRegularFile(*path, kSpecFileLimit);
  if (text.err) {
    if (platform::IsNotExist(text.err)) {
      return usageError(withCmdName(f.cmdName(), "Missing zarn.yaml, run `",
                                    " release --mkconfig <path>` to generate one."));
    }
    return namedInFolder(text.err);
  }
  Result<releasefile::buildArgs> spec = releasefile::decodeBuildArgs(*text);
  if (spec.err) return spec.err;

  Result<ReqClient> rc = f.Client();
  if (rc.err) return rc.err;
  buildSummary summary{spec->VexaName, releaseArgsOf(*spec)};
  if (Error err = rc->client->CreateRelease(rc->ctx, summary.VexaName, summary.Args)) {
    return callError(err, rc->xl);
  }
  logger.Print("Build success");
  logger.Print(renderIdent(buildSummaryLayout(), summary));
  logger.Print(withCmdName(f.cmdName(), "You can also see the release via run `",
                           " release " + summary.VexaName + " -d`"));
  return {};
}

}  // namespace morva::commands
