#include "runtime/swarm_runtime.h"

#include <algorithm>

#include "chrono/time.h"
#include "docker/services.h"
#include "runtime/daemon.h"
#include "runtime/docker_runtime.h"

namespace morva::zarnlocal::runtime {
namespace {

constexpr size_t kOutputLimit = 64 << 20;
constexpr char kRegionNodeLabel[] = "zarn.region";

// What a task's state means for its instance.
State stateOf(const docker::TaskSummary& t) {
  if (t.State == "running") return State::running;
  if (t.State == "failed" || t.State == "rejected" || t.State == "orphaned") return State::failed;
  return State::starting;
}

}  // namespace

std::string ServiceName(const Placement& where) {
  std::string name = "zarn-" + where.vexa + "-" + where.release + "-" + where.region;
  for (char& c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) c = '-';
  }
  return name.substr(0, 63);
}

SwarmRuntime::SwarmRuntime(std::shared_ptr<docker::Client> manager)
    : manager_(std::move(manager)) {}

Error SwarmRuntime::Scale(const ContextPtr& ctx, const ReleaseSpec& spec, uint32_t expect) {
  // The manager pulls first, so that an image the registry does not hold
  // fails the deploy rather than its tasks.
  if (expect > 0) {
    if (Error err = PullImage(ctx, *manager_, spec)) return err;
  }
  docker::ServiceSpec service;
  service.name = ServiceName(spec.where);
  service.image = spec.image;
  service.env = spec.env;
  service.labels = PlacementLabels(spec.where);
  service.labels[kPortLabel] = std::to_string(spec.port);
  service.replicas = expect;
  service.targetPort = spec.port;
  service.nanoCPUs = spec.nanoCPUs;
  service.memoryBytes = spec.memoryBytes;
  auto labelled = docker::AnyNodeLabelled(ctx, *manager_, kRegionNodeLabel);
  if (labelled.err) return labelled.err;
  if (*labelled) {
    service.constraints = {"node.labels." + std::string(kRegionNodeLabel) +
                           "==" + spec.where.region};
  }
  auto existing = docker::ServiceList(ctx, *manager_, PlacementLabels(spec.where));
  if (existing.err) return existing.err;
  if (existing->empty()) {
    if (expect == 0) return {};
    return docker::ServiceCreate(ctx, *manager_, service, spec.registryAuth).err;
  }
  const auto& current = existing->front();
  return docker::ServiceUpdate(ctx, *manager_, current.ID, current.Version, service,
                               spec.registryAuth);
}

Error SwarmRuntime::Remove(const ContextPtr& ctx, const std::string& vexa) {
  auto services = docker::ServiceList(ctx, *manager_, {{kVexaLabel, vexa}});
  if (services.err) return services.err;
  for (const auto& s : *services) {
    if (Error err = docker::ServiceRemove(ctx, *manager_, s.ID)) return err;
  }
  return {};
}

Result<std::vector<Instance>> SwarmRuntime::Instances(const ContextPtr& ctx,
                                                      const std::string& vexa) {
  auto services = docker::ServiceList(ctx, *manager_, {{kVexaLabel, vexa}});
  if (services.err) return services.err;
  std::vector<Instance> out;
  for (const auto& s : *services) {
    Placement where{LabelOf(s.Labels, kVexaLabel), LabelOf(s.Labels, kReleaseLabel),
                    LabelOf(s.Labels, kRegionLabel)};
    auto tasks = docker::ServiceTasks(ctx, *manager_, s.Name);
    if (tasks.err) return tasks.err;
    for (const auto& t : *tasks) {
      // Tasks being shut down are instances no more; a failed one that was
      // replaced shows no longer either.
      if (t.DesiredState != "running") continue;
      Instance i{.id = where.vexa + "-" + where.release + "-" + std::to_string(t.Slot),
                 .where = where,
                 .state = stateOf(t),
                 .message = t.Err.empty() ? t.Message : t.Err,
                 .hostPort = 0,
                 .created = t.CreatedAt};
      out.push_back(std::move(i));
    }
  }
  std::sort(out.begin(), out.end(),
            [](const Instance& a, const Instance& b) { return a.id < b.id; });
  return out;
}

Result<std::vector<OutputLine>> SwarmRuntime::Output(const ContextPtr& ctx, const Placement& where,
                                                     int64_t fromMs, int64_t toMs) {
  auto services = docker::ServiceList(ctx, *manager_, PlacementLabels(where));
  if (services.err) return services.err;
  std::vector<OutputLine> out;
  for (const auto& s : *services) {
    auto tasks = docker::ServiceTasks(ctx, *manager_, s.Name);
    if (tasks.err) return tasks.err;
    for (const auto& t : *tasks) {
      auto lines = docker::TaskOutput(ctx, *manager_, t.ID, static_cast<double>(fromMs) / 1000,
                                      static_cast<double>(toMs) / 1000, kOutputLimit);
      if (lines.err) return lines.err;
      std::string id = where.vexa + "-" + where.release + "-" + std::to_string(t.Slot);
      for (auto& l : *lines) out.push_back(OutputLine{id, l.stream, l.time, l.text});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const OutputLine& a, const OutputLine& b) {
    auto ta = Time::ParseRFC3339(a.time), tb = Time::ParseRFC3339(b.time);
    return (ta.ok() ? ta->UnixMilli() : 0) < (tb.ok() ? tb->UnixMilli() : 0);
  });
  return out;
}

}  // namespace morva::zarnlocal::runtime
