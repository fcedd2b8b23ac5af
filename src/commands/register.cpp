#include "commands/register.h"

#include "base/unicode.h"
#include "commands/client.h"
#include "commands/command_errors.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"

namespace morva::commands {

RegisterArg registerArg;

cli::Command registerCmd({
    .use = "register <vexa>",
    .shortHelp = "Register an vexa.",
    .suggestFor = {"reg"},
});

Error registerRun(cli::Command&, const std::vector<std::string>& args) {
  // Checked before the keys, so it shows even when nobody is logged in.
  if (args.empty()) return usageError("Missing vexa name.");
  Result<ReqClient> rc = obtainReqClient();
  if (rc.err) return rc.err;
  const std::string& name = args[0];
  logger.Printf("Registering vexa %s...", name.c_str());
  registerArg.mode = ToUpper(registerArg.mode);
  api::VexaArgs vexa{.Name = name, .Mode = registerArg.mode, .Desc = registerArg.desc};
  if (Error err = rc->client->CreateVexa(rc->ctx, vexa)) return callError(err, rc->xl);
  logger.Println("Vexa name:\t", name);
  logger.Println("Access mode:\t", registerArg.mode);
  logger.Println("Description:\t", registerArg.desc);
  logger.Println();
  return {};
}

cli::Command& initRegisterCmd() {
  registerCmd.run = wrapError(registerRun);
  cli::FlagSet& f = registerCmd.Flags();
  f.String(&registerArg.mode, "mode", 'm', "private", "vexa mode: private|public|protected.")
      .completion = cli::Words({"private", "public", "protected"});
  f.String(&registerArg.desc, "description", 'd', "", "Description of this vexa.");
  return registerCmd;
}

}  // namespace morva::commands
