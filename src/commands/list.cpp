#include "commands/list.h"

#include "commands/client.h"
#include "commands/command_errors.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"
#include "records/vexa.h"
#include "render/layout.h"

namespace morva::commands {

cli::Command listCmd({
    .use = "list",
    .shortHelp = "List vexas.",
});

namespace {

using namespace render;
using api::VexaInfo;

const Layout<std::vector<VexaInfo>> listLayout{
    Row("Name", "Mode", "Desc"),
    Each(self, Layout<VexaInfo>{Row(&VexaInfo::Name, &VexaInfo::Mode, &VexaInfo::Desc)})};

}  // namespace

Error listRun(cli::Command&, const std::vector<std::string>&) {
  Result<ReqClient> rc = obtainReqClient();
  if (rc.err) return rc.err;
  Result<std::vector<VexaInfo>> vexas = rc->client->GetVexas(rc->ctx);
  if (vexas.err) return callError(vexas.err, rc->xl);
  logger.Print(renderIdent(listLayout, *vexas));
  return {};
}

cli::Command& initListCmd() {
  listCmd.run = wrapError(listRun);
  return listCmd;
}

}  // namespace morva::commands
