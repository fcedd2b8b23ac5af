#include "commands/image.h"

#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command listImageCmd({
    .use = "image",
    .shortHelp = "List docker images that have been uploaded.",
});

Error listImageRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initListImageCmd() {
  listImageCmd.run = wrapError(listImageRun);
  return listImageCmd;
}

}  // namespace morva::commands
