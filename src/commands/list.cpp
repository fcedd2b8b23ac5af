#include "commands/list.h"

#include "commands/wrap_error.h"

namespace morva::commands {

cli::Command listCmd({
    .use = "list",
    .shortHelp = "List vexas.",
});

Error listRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initListCmd() {
  listCmd.run = wrapError(listRun);
  return listCmd;
}

}  // namespace morva::commands
