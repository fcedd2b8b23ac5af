#include "commands/push.h"

#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command pushImageCmd({
    .use = "push <image>",
    .shortHelp = "Push a docker image to register the kelvo vexa repository.",
});

Error pushImageRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initPushImageCmd() {
  pushImageCmd.run = wrapError(pushImageRun);
  pushImageCmd.example = replaceToolName("morvactl push ubuntu:14.04", "  " + cmdName());
  return pushImageCmd;
}

}  // namespace morva::commands
