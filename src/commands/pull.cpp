#include "commands/commands.h"
#include "commands/complete_values.h"
#include "commands/image_transfer.h"
#include "commands/logger.h"
#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {
namespace {

Error pullImageRun(const Factory& f, const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  imageTransferRun run;
  // The hint names the tool by its fixed name, however it was started.
  if (Error err = run.Begin(f, args, "pull",
                            "Missing docker image name, run `morvactl image` to find one.")) {
    return err;
  }
  const std::string& imageFullName = run.token.ImageName;
  auto cli = checkDockerDaemon(run.ctx, run.cleanups, f.DockerClient);
  if (cli.err) return cli.err;

  run.StartClock();
  std::string auth = genDockerAuthForPull(run.token.Token, run.token.RegistryAddress);
  auto stream = cli.value->ImagePull(run.ctx, imageFullName, {false, auth, dockerPrivilegeFunc});
  if (Error err = run.Transfer(std::move(stream), "Image pull error: ")) return err;
  logger.Printf(
      "Pull image `%s` succeed, total time elapsed %s, run `docker image` to view the image.\n",
      imageFullName.c_str(), run.elapsed().c_str());
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> pullImageCmd(const Factory& f) {
  return wrappedCommand(
      cli::CommandSpec{
          .use = "pull <image>",
          .shortHelp = "Pull a docker image from the kelvo vexa repository.",
          .example = replaceToolName("morvactl pull ubuntu:14.04", "  " + f.cmdName()),
          .args = {imageNames()},
      },
      f, pullImageRun);
}

}  // namespace morva::commands
