// What the two runtimes over a Docker daemon share: the labels that name a
// placement, and pulling a release's image with its credential before
// they run it.
#pragma once

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "docker/client.h"
#include "docker/containers.h"
#include "runtime/runtime.h"

namespace morva::zarnlocal::runtime {

docker::Labels PlacementLabels(const Placement& where);
// A label's value, or empty.
std::string LabelOf(const std::map<std::string, std::string>& labels, const char* name);

// Pulls spec's image into daemon; a failure is a PullFailure.
Error PullImage(const ContextPtr& ctx, docker::Client& daemon, const ReleaseSpec& spec);
// Whether the daemon's reason for a failed pull says the registry has no
// such image (the daemon gives it as text within its progress stream).
bool SaysImageMissing(std::string_view reason);

}  // namespace morva::zarnlocal::runtime
