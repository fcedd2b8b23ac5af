#include "commands/unregister.h"

#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command unRegisterCmd({
    .use = "unregister <vexa>",
    .shortHelp = "Unregister an vexa.",
    .suggestFor = {"unreg"},
});

Error unRegisterRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initUnRegisterCmd() {
  unRegisterCmd.run = wrapError(unRegisterRun);
  return unRegisterCmd;
}

}  // namespace morva::commands
