#include "commands/region.h"

#include "commands/client.h"
#include "commands/command_errors.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"
#include "records/catalog.h"
#include "render/layout.h"

namespace morva::commands {

cli::Command regionCmd({
    .use = "region",
    .shortHelp = "List regions.",
});

namespace {

using namespace render;
using api::Region;

const Layout<std::vector<Region>> regionLayout{
    Row("Name", "Desc"), Each(self, Layout<Region>{Row(&Region::Name, &Region::Desc)})};

}  // namespace

Error regionRun(cli::Command&, const std::vector<std::string>&) {
  Result<ReqClient> rc = obtainReqClient();
  if (rc.err) return rc.err;
  Result<std::vector<Region>> regions = rc->client->ListRegions(rc->ctx);
  if (regions.err) return callError(regions.err, rc->xl);
  logger.Print(renderIdent(regionLayout, *regions));
  return {};
}

cli::Command& initRegionCmd() {
  regionCmd.run = wrapError(regionRun);
  return regionCmd;
}

}  // namespace morva::commands
