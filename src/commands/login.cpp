#include "base/unicode.h"
#include "commands/commands.h"
#include "commands/logger.h"
#include "commands/root.h"
#include "commands/wrap_error.h"
#include "credentials/store.h"
#include "errors/cli_error.h"
#include "errors/rpc_error.h"
#include "platform/line_reader.h"
#include "platform/password_prompt.h"
#include "session/client.h"
#include "xlog/log_library.h"

#ifndef MORVA_AK_PAGE
#define MORVA_AK_PAGE "https://portal.zarn.kelvo.com/account/keys"
#endif

namespace morva::commands {
namespace {

// The keys from the ak and sk flags; the run function replaces them by
// the keys it finally uses.
struct LoginArgs {
  std::string username;
  std::string password;
};

// The keys are stored under the tool's own name, whatever it was invoked as.
constexpr const char* kProgramName = "morvactl";

Error localFailure(std::string message) {
  return errors::newVexaCliError(errors::ErrCodeLocalResource, std::move(message));
}

// The access key as typed on the console, line end included.
Result<std::string> usrFromCommandline(const ConsoleLogger& logger) {
  logger.Print("Access key: ");
  Result<std::string> line = platform::StdinReader().ReadLine();
  if (line.err) return localFailure("Failed to read email from command-line.");
  return line.value;
}

// The secret key, typed without echo.
Result<std::string> pwdFromCommandline(const ConsoleLogger& logger) {
  logger.Print("Secret key: ");
  Result<std::string> secret = platform::ReadPassword();
  if (secret.err) return localFailure("Failed to read password from command-line.");
  return secret.value;
}

// Picks the keys from the flags, the arguments or the console, in that order.
Error chooseKeys(const ConsoleLogger& logger, LoginArgs& keys,
                 const std::vector<std::string>& args) {
  std::string& username = keys.username;
  std::string& password = keys.password;
  if (!username.empty() && !password.empty()) {
    username = TrimSpace(username);
    password = TrimSpace(password);
  } else if (!username.empty()) {
    Result<std::string> sk = pwdFromCommandline(logger);
    if (sk.err) return sk.err;
    username = TrimSpace(username);
    password = TrimSpace(*sk);
  } else if (!password.empty()) {
    Result<std::string> ak = usrFromCommandline(logger);
    if (ak.err) return ak.err;
    username = TrimSpace(*ak);
    password = TrimSpace(password);
  } else if (args.size() == 2) {
    username = args[0];
    password = args[1];
  } else {
    Result<std::string> ak = usrFromCommandline(logger);
    if (ak.err) return ak.err;
    Result<std::string> sk = pwdFromCommandline(logger);
    if (sk.err) return sk.err;
    username = TrimSpace(*ak);
    password = TrimSpace(*sk);
  }
  return {};
}

// Stores the keys from the flags, the two arguments or the prompts, then
// checks them with the controller; a check that fails fails the login.
Error runLoginCmd(const Factory& f, LoginArgs& keys, const std::vector<std::string>& args) {
  const ConsoleLogger logger = f.logger();
  xlog::log::SetOutputLevel(1);
  // Before the keys are asked for: they could be neither stored nor checked.
  if (Error err = loadControllerLibraries()) return err;
  if (args.size() != 2 && keys.username.empty() && keys.password.empty()) {
    logger.Print("Login with your access key and secret key to proceed with vexa.");
    logger.Print(std::string("If you don't have the required credentials, navigate to ") +
                 MORVA_AK_PAGE + " to create one.");
  }
  if (Error err = chooseKeys(logger, keys, args)) return err;
  // Stored before they are checked: a rejected pair stays until the next
  // login or a logout.
  if (Error err = credentials::SaveDigestAuth(keys.username, keys.password, kProgramName,
                                              f.invocation.getenv))
    return err;

  Result<ReqClient> rc = f.StoredKeysClient();
  if (rc.err) return rc.err;
  Result<std::vector<api::Region>> regions = rc->client->ListRegions(rc->ctx);
  if (regions.err) {
    Error wrapped = errors::newRPCErrorWithReqid(regions.err, rc->xl->ReqId());
    const auto* rpc = wrapped.As<errors::rpcError>();
    if (rpc != nullptr && rpc->Err() == "unauthorized") {
      return errors::newVexaCliError(errors::ErrCodeInvalidKeys, "Invalid ak sk", rc->xl->ReqId());
    }
    // The keys could not be checked: an unreachable controller says nothing
    // about them, so they stay stored, but the login did not succeed.
    return wrapped;
  }
  logger.Print("login success");
  return {};
}

Error loginRun(const Factory& f, LoginArgs& keys, const std::vector<std::string>& args) {
  return runLoginCmd(f, keys, args);
}

}  // namespace

std::unique_ptr<cli::Command> loginCmd(const Factory& f) {
  auto cmd = std::make_unique<cli::Command>(cli::CommandSpec{
      .use = "login",
      .shortHelp = "Login your account. You must login before running other commands.",
      .longHelp =
          "you can login with Access Key and Secret Key:\n    " + f.cmdName() +
          " -u <access key> -p <secret key>\nIf you don't provide necessary credentials, a "
          "command-line prompt will show for you to enter your access key and secret key.\n    ",
  });
  auto keys = std::make_shared<LoginArgs>();
  cmd->run = wrapError([f, keys](cli::Command&, const std::vector<std::string>& args) {
    return loginRun(f, *keys, args);
  });
  cli::FlagSet& flags = cmd->Flags();
  flags.String(&keys->username, "ak", 'u', "", "Your access key");
  flags.String(&keys->password, "sk", 'p', "", "Your secret key.");
  return cmd;
}

}  // namespace morva::commands
