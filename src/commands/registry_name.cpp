#include "commands/registry_name.h"

#include "commands/docker_utils.h"
#include "platform/stamped_log.h"

namespace morva::commands {

Result<std::string> namedDockerImage(const ContextPtr& ctx, docker::Client& cli,
                                     const std::string& name) {
  auto inspected = inspectDockerImage(ctx, cli, name);
  if (docker::IsErrNotFound(inspected.err)) return std::string();
  if (!inspected.ok()) return inspected.err;
  return inspected->ID;
}

RegistryNameRestore planRegistryNameRestore(const ContextPtr& ctx, docker::Client& cli,
                                            const std::string& name,
                                            const std::string& previousID) {
  // Without an answer the name is put back as it was found: removed, or
  // given back to the image it named.
  auto now = inspectDockerImage(ctx, cli, name);
  if (previousID.empty()) {
    // Taking an image's last name away deletes the image: one pushed by
    // its id, nameless before, keeps the registry name instead.
    if (now.ok() && now->RepoTags.size() == 1) return {RegistryNameRestore::keep, ""};
    return {RegistryNameRestore::remove, ""};
  }
  if (now.ok() && now->ID == previousID) return {RegistryNameRestore::keep, previousID};
  return {RegistryNameRestore::giveBack, previousID};
}

void restoreRegistryName(const ContextPtr& ctx, docker::Client& cli, const std::string& name,
                         const RegistryNameRestore& restore, OutputStream& warnings) {
  switch (restore.action) {
    case RegistryNameRestore::remove:
      removeTaggedDockerImage(ctx, cli, name, warnings);
      return;
    case RegistryNameRestore::giveBack:
      if (!cli.ImageTag(ctx, restore.previousID, name)) return;
      IgnoreError(warnings.Write(platform::StampedLineText(
          "The tagged docker image name restored failed. You could restore it by ` docker tag " +
          restore.previousID + " " + name + " ` ")));
      return;
    case RegistryNameRestore::keep:
      return;
  }
}

}  // namespace morva::commands
