#include "commands/commands.h"
#include "commands/wrap_error.h"
#include "credentials/store.h"

namespace morva::commands {
namespace {

// Deletes the stored keys; nothing stored is an error.
Error runLogoutCmd(const Factory& f, const std::vector<std::string>&) {
  return credentials::RemoveProperty("morvactl", "digestauth", f.invocation.getenv);
}

Error logoutRun(const Factory& f, const std::vector<std::string>& args) {
  return runLogoutCmd(f, args);
}

}  // namespace

std::unique_ptr<cli::Command> logoutCmd(const Factory& f) {
  auto cmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "logout",
      .shortHelp = "Logout your account.",
  });
  cmd->run = wrapError(
      [f](cli::Command&, const std::vector<std::string>& args) { return logoutRun(f, args); });
  return cmd;
}

}  // namespace morva::commands
