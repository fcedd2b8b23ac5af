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
using api::Flavor;

const Layout<std::vector<Flavor>>& flavorLayout() {
  static const Layout<std::vector<Flavor>> layout{
      Row("Name", "Cpu", "Mem"),
      Each(self,
           Layout<Flavor>{Row(&Flavor::Name, Cat(&Flavor::Cpu, "X"), Cat(&Flavor::Mem, "MB"))})};
  return layout;
}

const Layout<std::vector<Flavor>>& flavorDiskLayout() {
  static const Layout<std::vector<Flavor>> layout{
      Row("Name", "Cpu", "Mem", "Disk"),
      Each(self, Layout<Flavor>{Row(&Flavor::Name, Cat(&Flavor::Cpu, "X"), Cat(&Flavor::Mem, "MB"),
                                    &Flavor::Disk)})};
  return layout;
}

Error flavorsRun(const listingDeps& d, const std::vector<std::string>&) {
  const ConsoleLogger logger = d.f.logger();
  Result<ReqClient> rc = d.f.Client();
  if (rc.err) return rc.err;
  Result<std::vector<Flavor>> flavors = rc->client->ListFlavors(rc->ctx);
  if (flavors.err) return callError(flavors.err, rc->xl);
  if (*d.json) {
    printJSON(logger, *flavors);
    return {};
  }
  // One flavor with a disk puts the column on every row.
  bool anyDisk = false;
  for (const Flavor& f : *flavors) anyDisk = anyDisk || !f.Disk.empty();
  logger.Print(renderIdent(anyDisk ? flavorDiskLayout() : flavorLayout(), *flavors));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> flavorsCmd(const Factory& f) {
  return listingCommand(
      cli::CommandSpec{
          .use = "flavor",
          .shortHelp = "List flavors.",
      },
      f, flavorsRun);
}

}  // namespace morva::commands
