#include "commands/logout.h"

#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command logoutCmd({
    .use = "logout",
    .shortHelp = "Logout your account.",
});

Error logoutRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initLogoutCmd() {
  logoutCmd.run = wrapError(logoutRun);
  return logoutCmd;
}

}  // namespace morva::commands
