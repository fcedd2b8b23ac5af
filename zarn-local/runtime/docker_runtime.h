// The docker runtime: each instance a container of the release's image on
// a user-defined bridge network of zarn-local's, labelled with its vexa,
// release, region and instance id, its port published on 127.0.0.1.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "docker/client.h"
#include "docker/containers.h"
#include "runtime/runtime.h"

namespace morva::zarnlocal::runtime {

class DockerRuntime final : public Runtime {
 public:
  // network is made on first use, unless it exists.
  DockerRuntime(std::shared_ptr<docker::Client> daemon, std::string network);

  Error Scale(const ContextPtr& ctx, const ReleaseSpec& spec, uint32_t expect) override;
  Error Remove(const ContextPtr& ctx, const std::string& vexa) override;
  Result<std::vector<Instance>> Instances(const ContextPtr& ctx, const std::string& vexa) override;
  Result<std::vector<OutputLine>> Output(const ContextPtr& ctx, const Placement& where,
                                         int64_t fromMs, int64_t toMs) override;

 private:
  // Whether the container's health path answers, asked once per interval
  // while it does, so that the app's output is not all probes.
  bool Healthy(const ContextPtr& ctx, const docker::ContainerSummary& c, uint16_t hostPort);

  std::shared_ptr<docker::Client> daemon_;
  std::string network_;
  std::mutex mu_;  // guards healthyUntil_
  std::map<std::string, std::chrono::steady_clock::time_point> healthyUntil_;  // by container
};

// Labels of zarn-local's containers and services.
inline constexpr char kVexaLabel[] = "zarn.vexa";
inline constexpr char kReleaseLabel[] = "zarn.release";
inline constexpr char kRegionLabel[] = "zarn.region";
inline constexpr char kInstanceLabel[] = "zarn.instance";
inline constexpr char kPortLabel[] = "zarn.port";
inline constexpr char kHealthLabel[] = "zarn.health";
inline constexpr char kHealthEveryLabel[] = "zarn.health.every";  // seconds between probes

}  // namespace morva::zarnlocal::runtime
