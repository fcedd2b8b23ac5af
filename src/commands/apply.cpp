#include "commands/apply.h"

#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command applyCmd({
    .use = "apply <vexa>",
    .shortHelp =
        "Request access permission to the vexa app from others (or 3rd party vexa service).",
});

Error applyRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initApplyCmd() {
  applyCmd.run = wrapError(applyRun);
  return applyCmd;
}

}  // namespace morva::commands
