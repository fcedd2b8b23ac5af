#include "commands/commands.h"
#include "commands/complete_values.h"
#include "commands/root.h"
#include "commands/wrap_error.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

struct AttachArgs {
  std::string region;
  std::string instId;
};

Error attachRun(const AttachArgs&, const std::vector<std::string>&) {
  return usageError("Attach is currently not supported on Windows.");
}

}  // namespace

std::unique_ptr<cli::Command> attachCmd(const Factory& f) {
  auto cmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "attach",
      .shortHelp = "Attach into a running instance",
      .suggestFor = {"exec"},
      .args = {vexaNames()},
  });
  auto attachArgs = std::make_shared<AttachArgs>();
  cmd->run = wrapError([attachArgs](cli::Command&, const std::vector<std::string>& args) {
    return attachRun(*attachArgs, args);
  });
  cmd->example = replaceToolName(
      "  morvactl attach <vexa> --region <region> --instance <instanceId>", f.cmdName());
  cli::FlagSet& flags = cmd->Flags();
  flags.String(&attachArgs->region, "region", 'r', "", "").completion = regionNames();
  flags.String(&attachArgs->instId, "instance", 'i', "", "");
  return cmd;
}

}  // namespace morva::commands
