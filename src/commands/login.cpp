#include "commands/login.h"

#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {

// The keys from the ak and sk flags; the run function replaces them by
// the keys it finally uses.
std::string username;
std::string password;

cli::Command loginCmd({
    .use = "login",
    .shortHelp = "Login your account. You must login before running other commands.",
});

Error loginRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initLoginCmd() {
  loginCmd.run = wrapError(loginRun);
  loginCmd.longHelp =
      "you can login with Access Key and Secret Key:\n    " + cmdName() +
      " -u <access key> -p <secret key>\nIf you don't provide necessary credentials, a "
      "command-line prompt will show for you to enter your access key and secret key.\n    ";
  cli::FlagSet& f = loginCmd.Flags();
  f.String(&username, "ak", 'u', "", "Your access key");
  f.String(&password, "sk", 'p', "", "Your secret key.");
  return loginCmd;
}

}  // namespace morva::commands
