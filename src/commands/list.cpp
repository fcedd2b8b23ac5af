#include "commands/commands.h"
#include "commands/json_output.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"
#include "records/vexa.h"
#include "render/layout.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

using namespace render;
using api::VexaInfo;
using api::VexaList;

const Layout<VexaList> listLayout{
    Row("Name", "Mode", "Desc"),
    Each(&VexaList::Items,
         Layout<VexaInfo>{Row(&VexaInfo::Name, &VexaInfo::Mode, &VexaInfo::Desc)})};

Error listRun(const listingDeps& d, const std::vector<std::string>&) {
  const ConsoleLogger logger = d.f.logger();
  Result<ReqClient> rc = d.f.Client();
  if (rc.err) return rc.err;
  Result<VexaList> vexas = rc->client->GetVexas(rc->ctx);
  if (vexas.err) return callError(vexas.err, rc->xl);
  if (*d.json) {
    printJSON(logger, *vexas);
    return {};
  }
  printLayout(*d.f.Out, listLayout, *vexas);
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> listCmd(const Factory& f) {
  return listingCommand(
      cli::CommandSpec{
          .use = "list",
          .shortHelp = "List vexas.",
      },
      f, listRun);
}

}  // namespace morva::commands
