#include "commands/unapply.h"

#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command unApplyCmd({
    .use = "unapply <vexa>",
    .shortHelp = "Revoke access permission to the vexa app.",
});

Error unApplyRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initUnApplyCmd() {
  unApplyCmd.run = wrapError(unApplyRun);
  return unApplyCmd;
}

}  // namespace morva::commands
