#include "commands/logout.h"

#include "commands/wrap_error.h"
#include "credentials/store.h"

namespace morva::commands {

cli::Command logoutCmd({
    .use = "logout",
    .shortHelp = "Logout your account.",
});

Error runLogoutCmd(const std::vector<std::string>&) {
  return credentials::RemoveProperty("morvactl", "digestauth");
}

Error logoutRun(cli::Command&, const std::vector<std::string>& args) {
  return runLogoutCmd(args);
}

cli::Command& initLogoutCmd() {
  logoutCmd.run = wrapError(logoutRun);
  return logoutCmd;
}

}  // namespace morva::commands
