#include "runtime/daemon.h"

#include "docker/progress.h"
#include "runtime/docker_runtime.h"

namespace morva::zarnlocal::runtime {

docker::Labels PlacementLabels(const Placement& where) {
  return {{kVexaLabel, where.vexa}, {kReleaseLabel, where.release}, {kRegionLabel, where.region}};
}

std::string LabelOf(const std::map<std::string, std::string>& labels, const char* name) {
  auto it = labels.find(name);
  return it == labels.end() ? std::string() : it->second;
}

Error PullImage(const ContextPtr& ctx, docker::Client& daemon, const ReleaseSpec& spec) {
  auto stream = daemon.ImagePull(ctx, spec.image, {false, spec.registryAuth, nullptr});
  if (stream.err) return NewError("cannot pull " + spec.image + ": " + stream.err.Text());
  Error err = docker::DisplayJSONMessagesStream(
      *stream.value, [](std::string_view) {}, -1, false, nullptr);
  IgnoreError(stream.value->Close());  // read to its end, or given up
  if (err) return NewError("cannot pull " + spec.image + ": " + err.Text());
  return {};
}

}  // namespace morva::zarnlocal::runtime
