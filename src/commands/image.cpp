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
using api::Image;

const Layout<std::vector<Image>> imageLayout{
    Row("Name", "Ctime"),
    Each(self, Layout<Image>{Row(Cat(&Image::Name, ":", &Image::Tag), DateTime(&Image::Ctime))})};

Error listImageRun(const listingDeps& d, const std::vector<std::string>&) {
  const ConsoleLogger logger = d.f.logger();
  Result<ReqClient> rc = d.f.Client();
  if (rc.err) return rc.err;
  Result<std::vector<Image>> images = rc->client->ListImages(rc->ctx);
  if (images.err) return callError(images.err, rc->xl);
  if (*d.json) {
    printJSON(logger, *images);
    return {};
  }
  logger.Print(renderIdent(imageLayout, *images));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> listImageCmd(const Factory& f) {
  return listingCommand(
      cli::CommandSpec{
          .use = "image",
          .shortHelp = "List docker images that have been uploaded.",
      },
      f, listImageRun);
}

}  // namespace morva::commands
