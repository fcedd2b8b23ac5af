#include "commands/release.h"

#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {

ReleaseArgs releaseArgs;

cli::Command releaseCmd({
    .use = "release",
    .shortHelp = "List releases or create one release.",
    .suggestFor = {"build", "init", "info", "version", "versions"},
});

Error releaseRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initReleaseCmd() {
  releaseCmd.run = wrapError(releaseRun);
  releaseCmd.example = exampleText(
      "\nmorvactl release <vexa>\tlist releases\n"
      "morvactl release <vexa> <version>\tview release\n"
      "morvactl release --mkconfig <path>\tcreate zarn.yml\n"
      "morvactl release --config <path>\tbuild one release from zarn.yml\n");
  cli::FlagSet& f = releaseCmd.Flags();
  f.Bool(&releaseArgs.detail, "detail", 'd', false, "show instances");
  f.String(&releaseArgs.mkconfig, "mkconfig", 'i', "", "init zarn.yml");
  f.String(&releaseArgs.config, "config", 'c', "", "config path");
  return releaseCmd;
}

}  // namespace morva::commands
