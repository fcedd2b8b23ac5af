#include "commands/flavor.h"

#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command flavorsCmd({
    .use = "flavor",
    .shortHelp = "List flavors.",
});

Error flavorsRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initFlavorsCmd() {
  flavorsCmd.run = wrapError(flavorsRun);
  return flavorsCmd;
}

}  // namespace morva::commands
