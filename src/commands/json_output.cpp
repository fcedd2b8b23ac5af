#include "commands/json_output.h"

#include "commands/hidden_flags.h"
#include "commands/wrap_error.h"

namespace morva::commands {

void addJSONFlag(cli::Command& cmd, bool* target) {
  offeredHidden(
      cmd.Flags().Bool(target, "json", 0, false, "print the records as one JSON document"));
}

std::unique_ptr<cli::Command> listingCommand(cli::CommandSpec spec, const Factory& f,
                                             Error (*run)(const listingDeps&,
                                                          const std::vector<std::string>&)) {
  listingDeps deps{f};
  bool* json = deps.json.get();
  auto cmd = wrappedCommand(std::move(spec), std::move(deps), run);
  addJSONFlag(*cmd, json);
  return cmd;
}

}  // namespace morva::commands
