#include "commands/instance.h"

#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {

InstanceArgs instanceArgs;

cli::Command instanceCmd({
    .use = "instance <vexa>",
    .shortHelp = "List instances.",
});

Error instanceRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initInstanceCmd() {
  instanceCmd.run = wrapError(instanceRun);
  instanceCmd.example = exampleText(R"(
morvactl instance <vexa> --all
morvactl instance <vexa> --region <region>
morvactl instance <vexa> --release <release>
)");
  cli::FlagSet& f = instanceCmd.Flags();
  f.Bool(&instanceArgs.all, "all", 'a', false, "");
  f.String(&instanceArgs.region, "region", 'r', "", "");
  f.String(&instanceArgs.release, "release", 'l', "", "");
  return instanceCmd;
}

}  // namespace morva::commands
