#include "commands/register.h"

#include "commands/wrap_error.h"

namespace morva::commands {

RegisterArg registerArg;

cli::Command registerCmd({
    .use = "register <vexa>",
    .shortHelp = "Register an vexa.",
    .suggestFor = {"reg"},
});

Error registerRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initRegisterCmd() {
  registerCmd.run = wrapError(registerRun);
  cli::FlagSet& f = registerCmd.Flags();
  f.String(&registerArg.mode, "mode", 'm', "private", "vexa mode: private|public|protected.");
  f.String(&registerArg.desc, "description", 'd', "", "Description of this vexa.");
  return registerCmd;
}

}  // namespace morva::commands
