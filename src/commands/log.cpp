#include "commands/log.h"

#include "commands/root.h"
#include "commands/wrap_error.h"

namespace morva::commands {

LogArg logArg;

cli::Command logCmd({
    .use = "log <vexa> <release>",
    .shortHelp = "Search vexa's logs.",
});

Error logRun(cli::Command&, const std::vector<std::string>&) {
  return NewError("not implemented");
}

cli::Command& initLogCmd() {
  logCmd.run = wrapError(logRun);
  logCmd.example = exampleText(R"(
morvactl log <vexa> <version> --region z0 --from 20161014032207
morvactl log <vexa> <version> --region z0 --keyword ERROR
morvactl log <vexa> <version> --region z0 --type stderr
morvactl log <vexa> <version> --region z0 --type 0
morvactl log <vexa> <version> --region z0 --show detail
)");
  cli::FlagSet& f = logCmd.Flags();
  f.String(&logArg.LogSearchArgs.From, "from", 0, "",
           "format: [<year><mont><day>hour><min>]. e.g. 201610170000");
  f.String(&logArg.LogSearchArgs.To, "to", 0, "",
           "format: [<year><mont><day>hour><min>]. e.g. 201610180000");
  f.String(&logArg.LogSearchArgs.InstanceID, "instance_id", 0, "", "");
  f.String(&logArg.LogSearchArgs.Keyword, "keyword", 'k', "", "e.g. ERROR");
  f.String(&logArg.LogSearchArgs.Type, "type", 0, "", "format: stdout|stderr|0");
  f.Uint32(&logArg.size, "size", 0, 100, "");
  f.String(&logArg.region, "region", 'r', "", "");
  f.String(&logArg.show, "show", 0, "simple", "simple|detail");
  return logCmd;
}

}  // namespace morva::commands
