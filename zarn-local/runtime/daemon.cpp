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

bool SaysImageMissing(std::string_view reason) {
  for (std::string_view words : {"not found", "manifest unknown", "does not exist"}) {
    if (reason.find(words) != std::string_view::npos) return true;
  }
  return false;
}

Error PullImage(const ContextPtr& ctx, docker::Client& daemon, const ReleaseSpec& spec) {
  auto failure = [&](const Error& err, bool missing) {
    std::string reason = err.Text();
    missing = missing || SaysImageMissing(reason);
    return MakeError<PullFailure>(spec.image, std::move(reason), missing);
  };
  auto stream = daemon.ImagePull(ctx, spec.image, {false, spec.registryAuth, nullptr});
  if (stream.err) return failure(stream.err, docker::IsErrNotFound(stream.err));
  Error err = docker::DisplayJSONMessagesStream(
      *stream.value, [](std::string_view) {}, -1, false, nullptr);
  IgnoreError(stream.value->Close());  // read to its end, or given up
  if (err) return failure(err, false);
  return {};
}

}  // namespace morva::zarnlocal::runtime
