#include "commands/image.h"

#include "commands/client.h"
#include "commands/command_errors.h"
#include "commands/logger.h"
#include "commands/wrap_error.h"
#include "records/catalog.h"
#include "render/layout.h"

namespace morva::commands {

cli::Command listImageCmd({
    .use = "image",
    .shortHelp = "List docker images that have been uploaded.",
});

namespace {

using namespace render;
using api::Image;

const Layout<std::vector<Image>> imageLayout{
    Row("Name", "Ctime"),
    Each(self, Layout<Image>{Row(Cat(&Image::Name, ":", &Image::Tag), DateTime(&Image::Ctime))})};

}  // namespace

Error listImageRun(cli::Command&, const std::vector<std::string>&) {
  Result<ReqClient> rc = obtainReqClient();
  if (rc.err) return rc.err;
  Result<std::vector<Image>> images = rc->client->ListImages(rc->ctx);
  if (images.err) return callError(images.err, rc->xl);
  logger.Print(renderIdent(imageLayout, *images));
  return {};
}

cli::Command& initListImageCmd() {
  listImageCmd.run = wrapError(listImageRun);
  return listImageCmd;
}

}  // namespace morva::commands
