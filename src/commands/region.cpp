#include "commands/region.h"

#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command regionCmd({
    .use = "region",
    .shortHelp = "List regions.",
});

Error regionRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initRegionCmd() {
  regionCmd.run = wrapError(regionRun);
  return regionCmd;
}

}  // namespace morva::commands
