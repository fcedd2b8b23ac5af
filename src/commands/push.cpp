#include "commands/commands.h"
#include "commands/image_transfer.h"
#include "commands/logger.h"
#include "commands/registry_name.h"
#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {
namespace {

Error pushImageRun(const Factory& f, const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  imageTransferRun run;
  if (Error err = run.Begin(f, args, "push",
                            "Missing docker image name, run `docker images` to find one.")) {
    return err;
  }
  const std::string& imageFullName = run.token.ImageName;
  auto cli = checkDockerDaemon(run.ctx, run.cleanups, f.DockerClient);
  if (cli.err) return cli.err;
  auto previousID = namedDockerImage(run.ctx, *cli.value, imageFullName);
  if (previousID.err) return previousID.err;
  if (Error err = tagDockerImage(run.ctx, *cli.value, run.imageName, imageFullName)) return err;
  auto restore = planRegistryNameRestore(run.ctx, *cli.value, imageFullName, previousID.value);
  run.cleanups.Push([ctx = run.ctx, cli = cli.value, imageFullName, restore, err = f.Err] {
    restoreRegistryName(ctx, *cli, imageFullName, restore, *err);
  });

  run.StartClock();
  std::string auth = genDockerAuth(run.token.Token, run.token.RegistryAddress);
  auto stream = cli.value->ImagePush(run.ctx, imageFullName, {false, auth, dockerPrivilegeFunc});
  if (Error err = run.Transfer(std::move(stream), "Image push error: ")) return err;
  logger.Printf("Push image succeed, total time elapsed %s, run `%s image` to view the image.\n",
                run.elapsed().c_str(), f.cmdName().c_str());
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> pushImageCmd(const Factory& f) {
  return wrappedCommand(
      cli::CommandSpec{
          .use = "push <image>",
          .shortHelp = "Push a docker image to register the kelvo vexa repository.",
          .example = replaceToolName("morvactl push ubuntu:14.04", "  " + f.cmdName()),
      },
      f, pushImageRun);
}

}  // namespace morva::commands
