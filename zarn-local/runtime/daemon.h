// What the two runtimes over a Docker daemon share: the labels that name a
// placement, and pulling a release's image with its credential before
// they run it.
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "docker/client.h"
#include "docker/containers.h"
#include "runtime/runtime.h"

namespace morva::zarnlocal::runtime {

docker::Labels PlacementLabels(const Placement& where);
// A label's value, or empty.
std::string LabelOf(const std::map<std::string, std::string>& labels, const char* name);

// Pulls spec's image into daemon; an image the registry does not hold is
// "cannot pull <image>: <the daemon's reason>".
Error PullImage(const ContextPtr& ctx, docker::Client& daemon, const ReleaseSpec& spec);

}  // namespace morva::zarnlocal::runtime
