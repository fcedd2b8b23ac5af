#include "commands/pull.h"

#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command pullImageCmd({
    .use = "pull <image>",
    .shortHelp = "Pull a docker image from the kelvo vexa repository.",
});

Error pullImageRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initPullImageCmd() {
  pullImageCmd.run = wrapError(pullImageRun);
  pullImageCmd.example = replaceToolName("morvactl pull ubuntu:14.04", "  " + cmdName());
  return pullImageCmd;
}

}  // namespace morva::commands
