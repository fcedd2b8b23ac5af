// The registry-qualified name a push gives the local image is the user's
// name space too: it may name that image already, or another one. After
// the push it names what it named before the command.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/output_stream.h"
#include "docker/client.h"

namespace morva::commands {

// How the name is left once the push is over.
struct RegistryNameRestore {
  enum Action {
    remove,    // it named nothing
    giveBack,  // it named previousID, another image
    keep,      // it named the pushed image, or it is that image's only name
  };
  Action action = remove;
  std::string previousID;
};

// The id of the image name names; empty when it names none.
Result<std::string> namedDockerImage(const ContextPtr& ctx, docker::Client& cli,
                                     const std::string& name);

// Once name was given to the pushed image: how to leave it, from the id it
// named before (empty for none).
RegistryNameRestore planRegistryNameRestore(const ContextPtr& ctx, docker::Client& cli,
                                            const std::string& name, const std::string& previousID);

// The clean-up action of a push. A failure only tells the user on
// warnings (standard error) how to do it by hand.
void restoreRegistryName(const ContextPtr& ctx, docker::Client& cli, const std::string& name,
                         const RegistryNameRestore& restore, OutputStream& warnings);

}  // namespace morva::commands
