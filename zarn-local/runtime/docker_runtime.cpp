#include "runtime/docker_runtime.h"

#include <algorithm>

#include "chrono/time.h"
#include "docker/containers.h"
#include "docker/request.h"
#include "httpclient/curl_transport.h"
#include "httpclient/library.h"
#include "runtime/daemon.h"

namespace morva::zarnlocal::runtime {
namespace {

// A container's limit of output read for one search.
constexpr size_t kOutputLimit = 64 << 20;
// How long a health probe may take.
constexpr std::chrono::seconds kProbeTimeout{2};
// How long a container's last good probe is remembered past its interval.
constexpr std::chrono::minutes kForgetAfter{5};

std::string label(const docker::ContainerSummary& c, const char* name) {
  return LabelOf(c.Labels, name);
}

Placement placementOf(const docker::ContainerSummary& c) {
  return {label(c, kVexaLabel), label(c, kReleaseLabel), label(c, kRegionLabel)};
}

bool alive(const docker::ContainerSummary& c) {
  return c.State == "running" || c.State == "created" || c.State == "restarting";
}

// Whether GET path on the published port answers 2xx within the probe's time.
bool answers(const ContextPtr& ctx, uint16_t hostPort, const std::string& path) {
  if (httpclient::LoadHttpLibrary()) return false;
  auto req = std::make_shared<http::Request>();
  req->url.scheme = "http";
  req->url.host = "127.0.0.1:" + std::to_string(hostPort);
  req->url.path = path.empty() || path.front() != '/' ? "/" + path : path;
  auto [probeCtx, release] = Context::WithTimeout(ctx, kProbeTimeout);
  auto res = docker::SendWithContext(probeCtx, httpclient::DefaultTransport(), req);
  bool ok = res.ok() && res.value->statusCode >= 200 && res.value->statusCode < 300;
  if (res.ok()) IgnoreError(res.value->body->Close());  // the answer's body is not looked at
  release();
  return ok;
}

// The number an instance id ends with ("web-v1-000002").
uint64_t numberOf(const docker::ContainerSummary& c) {
  std::string id = label(c, kInstanceLabel);
  size_t dash = id.rfind('-');
  return dash == std::string::npos ? 0 : std::strtoull(id.c_str() + dash + 1, nullptr, 10);
}

// The number of the next instance of a placement: one more than the
// highest its containers carry.
uint64_t nextNumber(const std::vector<docker::ContainerSummary>& containers) {
  uint64_t highest = 0;
  for (const auto& c : containers) highest = std::max(highest, numberOf(c));
  return highest + 1;
}

std::string instanceId(const Placement& where, uint64_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(number));
  return where.vexa + "-" + where.release + "-" + digits;
}

Error removeContainer(const ContextPtr& ctx, docker::Client& daemon, const std::string& id) {
  IgnoreError(docker::ContainerStop(ctx, daemon, id, 2));  // a stopped one is removed the same
  return docker::ContainerRemove(ctx, daemon, id, true);
}

}  // namespace

const char* StateName(State s) {
  switch (s) {
    case State::starting:
      return "Starting";
    case State::running:
      return "Running";
    case State::failed:
      return "Failed";
  }
  return "Unknown";
}

DockerRuntime::DockerRuntime(std::shared_ptr<docker::Client> daemon, std::string network)
    : daemon_(std::move(daemon)), network_(std::move(network)) {}

Error DockerRuntime::Scale(const ContextPtr& ctx, const ReleaseSpec& spec, uint32_t expect) {
  std::string networkId;
  if (expect > 0) {
    if (Error err = PullImage(ctx, *daemon_, spec)) return err;
    auto network = docker::EnsureNetwork(ctx, *daemon_, network_, {{"zarn.local", "1"}});
    if (network.err) return network.err;
    networkId = std::move(*network);
  }
  auto containers = docker::ContainerList(ctx, *daemon_, PlacementLabels(spec.where));
  if (containers.err) return containers.err;
  std::vector<docker::ContainerSummary> live;
  for (const auto& c : *containers) {
    if (alive(c)) {
      live.push_back(c);
    } else if (Error err = removeContainer(ctx, *daemon_, c.ID)) {
      return err;  // a failed instance makes room for a new one
    }
  }
  // Oldest first: by creation, then by number (made in the same second).
  std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) {
    return std::make_pair(a.Created, numberOf(a)) < std::make_pair(b.Created, numberOf(b));
  });
  while (live.size() > expect) {
    if (Error err = removeContainer(ctx, *daemon_, live.back().ID)) return err;
    live.pop_back();
  }
  uint64_t number = nextNumber(*containers);
  for (size_t n = live.size(); n < expect; ++n) {
    docker::ContainerSpec c;
    c.image = spec.image;
    c.env = spec.env;
    c.labels = PlacementLabels(spec.where);
    c.labels[kInstanceLabel] = instanceId(spec.where, number++);
    c.labels[kPortLabel] = std::to_string(spec.port);
    c.labels[kHealthLabel] = spec.healthPath;
    c.labels[kHealthEveryLabel] = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(spec.healthTimeout).count());
    // By id: a name two networks share is ambiguous to the daemon.
    c.network = networkId;
    c.publishedPort = spec.port;
    c.nanoCPUs = spec.nanoCPUs;
    c.memoryBytes = spec.memoryBytes;
    auto id = docker::ContainerCreate(ctx, *daemon_, c);
    if (id.err) return id.err;
    if (Error err = docker::ContainerStart(ctx, *daemon_, *id)) return err;
  }
  return {};
}

Error DockerRuntime::Remove(const ContextPtr& ctx, const std::string& vexa) {
  auto containers = docker::ContainerList(ctx, *daemon_, {{kVexaLabel, vexa}});
  if (containers.err) return containers.err;
  for (const auto& c : *containers) {
    if (Error err = removeContainer(ctx, *daemon_, c.ID)) return err;
  }
  return {};
}

Result<std::vector<Instance>> DockerRuntime::Instances(const ContextPtr& ctx,
                                                       const std::string& vexa) {
  auto containers = docker::ContainerList(ctx, *daemon_, {{kVexaLabel, vexa}});
  if (containers.err) return containers.err;
  std::vector<Instance> out;
  for (const auto& c : *containers) {
    uint16_t port = static_cast<uint16_t>(std::strtoul(label(c, kPortLabel).c_str(), nullptr, 10));
    auto state = docker::ContainerInspect(ctx, *daemon_, c.ID, port);
    if (state.err) {
      if (docker::IsErrNotFound(state.err)) continue;  // removed meanwhile
      return state.err;
    }
    Instance i{.id = label(c, kInstanceLabel),
               .where = placementOf(c),
               .state = State::starting,
               .message = "",
               .hostPort = state->hostPort,
               .created = state->startedAt};
    std::string health = label(c, kHealthLabel);
    if (!state->running) {
      i.state = State::failed;
      i.message = "exited with code " + std::to_string(state->exitCode);
    } else if (port == 0 || health.empty() || Healthy(ctx, c, state->hostPort)) {
      i.state = State::running;
    } else {
      i.message = "waiting for " + health + " to answer";
    }
    out.push_back(std::move(i));
  }
  std::sort(out.begin(), out.end(),
            [](const Instance& a, const Instance& b) { return a.id < b.id; });
  return out;
}

bool DockerRuntime::Healthy(const ContextPtr& ctx, const docker::ContainerSummary& c,
                            uint16_t hostPort) {
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Those gone are forgotten as they are met; the rest stay small.
    for (auto it = healthyUntil_.begin(); it != healthyUntil_.end();) {
      it = it->second + kForgetAfter < now ? healthyUntil_.erase(it) : std::next(it);
    }
    auto known = healthyUntil_.find(c.ID);
    if (known != healthyUntil_.end() && now < known->second) return true;
  }
  if (!answers(ctx, hostPort, label(c, kHealthLabel))) return false;
  long every = std::strtol(label(c, kHealthEveryLabel).c_str(), nullptr, 10);
  std::lock_guard<std::mutex> lock(mu_);
  healthyUntil_[c.ID] = now + std::chrono::seconds(std::clamp(every, 0L, 3600L));
  return true;
}

Result<std::vector<OutputLine>> DockerRuntime::Output(const ContextPtr& ctx, const Placement& where,
                                                      int64_t fromMs, int64_t toMs) {
  auto containers = docker::ContainerList(ctx, *daemon_, PlacementLabels(where));
  if (containers.err) return containers.err;
  struct timed {
    int64_t ms;
    OutputLine line;
  };
  std::vector<timed> all;
  for (const auto& c : *containers) {
    auto lines = docker::ContainerOutput(ctx, *daemon_, c.ID, static_cast<double>(fromMs) / 1000,
                                         static_cast<double>(toMs) / 1000, kOutputLimit);
    if (lines.err) return lines.err;
    for (auto& l : *lines) {
      auto t = Time::ParseRFC3339(l.time);
      int64_t ms = t.ok() ? t->UnixMilli() : 0;
      if ((fromMs > 0 && ms < fromMs) || (toMs > 0 && ms > toMs)) continue;
      all.push_back({ms, OutputLine{label(c, kInstanceLabel), l.stream, l.time, l.text}});
    }
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const timed& a, const timed& b) { return a.ms < b.ms; });
  std::vector<OutputLine> out;
  out.reserve(all.size());
  for (auto& t : all) out.push_back(std::move(t.line));
  return out;
}

}  // namespace morva::zarnlocal::runtime
