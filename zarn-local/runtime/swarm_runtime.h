// The swarm runtime: on a Docker Swarm manager, a deploy is a service per
// release and region with its replicas, placed on the nodes labelled
// zarn.region=<region> when any node carries that label; its tasks are the
// instances, their states the tasks' (and Docker's health status where the
// image declares a check).
#pragma once

#include <memory>
#include <string>

#include "docker/client.h"
#include "runtime/runtime.h"

namespace morva::zarnlocal::runtime {

class SwarmRuntime final : public Runtime {
 public:
  explicit SwarmRuntime(std::shared_ptr<docker::Client> manager);

  Error Scale(const ContextPtr& ctx, const ReleaseSpec& spec, uint32_t expect) override;
  Error Remove(const ContextPtr& ctx, const std::string& vexa) override;
  Result<std::vector<Instance>> Instances(const ContextPtr& ctx, const std::string& vexa) override;
  Result<std::vector<OutputLine>> Output(const ContextPtr& ctx, const Placement& where,
                                         int64_t fromMs, int64_t toMs) override;

 private:
  std::shared_ptr<docker::Client> manager_;
};

// The name of a placement's service: "zarn-<vexa>-<release>-<region>", the
// characters a service name cannot hold as "-".
std::string ServiceName(const Placement& where);

}  // namespace morva::zarnlocal::runtime
