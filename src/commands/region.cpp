#include "commands/commands.h"
#include "commands/json_output.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"
#include "records/catalog.h"
#include "render/layout.h"
#include "session/client.h"
#include "session/command_errors.h"

namespace morva::commands {
namespace {

using namespace render;
using api::Region;

// The heading and the cells are matched by position only, so a new column has to be added to both
// rows.
const Layout<std::vector<Region>> regionLayout{
    Row("Name", "Desc"), Each(self, Layout<Region>{Row(&Region::Name, &Region::Desc)})};

Error regionRun(const listingDeps& d, const std::vector<std::string>&) {
  const ConsoleLogger logger = d.f.logger();
  Result<ReqClient> rc = d.f.Client();
  if (rc.err) return rc.err;
  Result<std::vector<Region>> regions = rc->client->ListRegions(rc->ctx);
  if (regions.err) return callError(regions.err, rc->xl);
  if (*d.json) {
    printJSON(logger, *regions);
    return {};
  }
  logger.Print(renderIdent(regionLayout, *regions));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> regionCmd(const Factory& f) {
  return listingCommand(
      cli::CommandSpec{
          .use = "region",
          .shortHelp = "List regions.",
      },
      f, regionRun);
}

}  // namespace morva::commands
