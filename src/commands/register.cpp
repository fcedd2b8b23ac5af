#include "base/unicode.h"
#include "commands/commands.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

// The default mode is repeated where the flag is declared; the two have to agree.
struct RegisterArg {
  std::string mode = "private";
  std::string desc;
};

Error registerRun(const Factory& f, RegisterArg& registerArg,
                  const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  // Checked before the keys, so it shows even when nobody is logged in.
  if (args.empty()) return usageError("Missing vexa name.");
  Result<ReqClient> rc = f.Client();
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

}  // namespace

std::unique_ptr<cli::Command> registerCmd(const Factory& f) {
  auto cmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "register <vexa>",
      .shortHelp = "Register an vexa.",
      .suggestFor = {"reg"},
  });
  // The flags keep raw pointers into this struct, so it must live as long as the command. The copy
  // of the shared pointer held by the run function sees to that after this function returns.
  auto registerArg = std::make_shared<RegisterArg>();
  cmd->run = wrapError([f, registerArg](cli::Command&, const std::vector<std::string>& args) {
    return registerRun(f, *registerArg, args);
  });
  cli::FlagSet& flags = cmd->Flags();
  flags.String(&registerArg->mode, "mode", 'm', "private", "vexa mode: private|public|protected.")
      .completion = cli::Words({"private", "public", "protected"});
  flags.String(&registerArg->desc, "description", 'd', "", "Description of this vexa.");
  return cmd;
}

}  // namespace morva::commands
