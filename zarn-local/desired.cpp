#include "desired.h"

#include <algorithm>
#include <map>

#include "base/base64.h"
#include "registry.h"
#include "reply.h"
#include "store.h"

namespace morva::zarnlocal {

namespace {

// The health probe's default time, for a release that names none.
constexpr uint32_t kDefaultHealthSeconds = 3;

// The name the daemon pulls: the registry's, under the owner's namespace,
// as the push token handed it out.
std::string PullName(const Options& opts, const VexaRec& v, const std::string& image) {
  std::string name = image;
  size_t slash = name.rfind('/');
  if (name.find(':', slash == std::string::npos ? 0 : slash) == std::string::npos) {
    name += ":latest";
  }
  if (name.rfind(opts.registryAddress + "/", 0) == 0) return name;
  return opts.registryAddress + "/" + RegistryNamespace(v.owner) + "/" + name;
}

void AddEnv(const EnvMap& env, const std::string& key, std::vector<std::string>& out) {
  auto it = env.find(key);
  if (it == env.end()) return;
  for (const auto& var : it->second) out.push_back(var.key + "=" + var.value);
}

size_t Count(const std::vector<runtime::Instance>& instances, runtime::State state) {
  return static_cast<size_t>(std::count_if(instances.begin(), instances.end(),
                                           [&](const auto& i) { return i.state == state; }));
}

}  // namespace

std::string PullCredential(const Options& opts) {
  Json auth{{"username", "__PLOMBRIX_PULL__"},
            {"password", opts.registryToken},
            {"serveraddress", opts.registryAddress}};
  return Base64Encode(kURLEncoding, auth.dump());
}

runtime::ReleaseSpec SpecOf(const State& s, const Options& opts, const VexaRec& v,
                            const ReleaseRec& r, const std::string& region) {
  runtime::ReleaseSpec spec;
  spec.where = {v.name, r.verstr, region};
  spec.image = PullName(opts, v, r.image);
  spec.registryAuth = PullCredential(opts);
  AddEnv(r.env, "global", spec.env);
  AddEnv(r.env, region, spec.env);
  if (r.port > 0 && r.port <= 65535) {
    spec.port = static_cast<uint16_t>(r.port);
    spec.env.push_back("PORT=" + std::to_string(r.port));
  }
  spec.healthPath = r.healthPath;
  spec.healthTimeout =
      std::chrono::seconds(r.healthTimeout > 0 ? r.healthTimeout : kDefaultHealthSeconds);
  for (const auto& f : s.flavors) {
    if (f.name != r.flavor) continue;
    spec.nanoCPUs = static_cast<int64_t>(f.cpu) * 1'000'000'000;
    spec.memoryBytes = static_cast<int64_t>(f.mem) << 20;
  }
  return spec;
}

Desired ReadDesired(const State& s, const Options& opts) {
  Desired out;
  for (const auto& v : s.vexas) {
    out.vexas.insert(v.name);
    // The latest deploy of each region decides what runs there.
    std::map<std::string, const DeployRec*> latest;
    for (const auto& d : v.deploys) latest[d.region] = &d;
    for (const auto& d : v.deploys) {
      bool underWay = d.status == "pulling" || d.status == "starting";
      if (underWay && latest[d.region] != &d) {
        out.superseded.push_back({v.name, d.id, latest[d.region]->id});
      }
    }
    for (const auto& [region, deploy] : latest) {
      const DeployRec* d = deploy;
      auto r = std::find_if(v.releases.begin(), v.releases.end(),
                            [&](const ReleaseRec& x) { return x.verstr == d->verstr; });
      if (r == v.releases.end()) continue;
      out.placements.push_back(Wanted{SpecOf(s, opts, v, *r, region), r->image, d->id, d->expect,
                                      d->origin, d->status, d->message});
    }
  }
  return out;
}

DeployStatus StatusOf(const Wanted& w, const DeployProgress& p,
                      const std::vector<runtime::Instance>& instances) {
  if (!p.failure.empty()) return {"failed", p.failure};
  if (!p.scaled) return {"pulling", "pulling " + w.image};
  size_t running = Count(instances, runtime::State::running);
  size_t alive = instances.size() - Count(instances, runtime::State::failed);
  if (running == w.expect && alive == w.expect) {
    return {"running", "scaled from " + std::to_string(w.origin) + " to " +
                           std::to_string(w.expect) + " instances"};
  }
  std::string message =
      std::to_string(running) + " of " + std::to_string(w.expect) + " instances running";
  for (const auto& i : instances) {
    if (i.state != runtime::State::running && !i.message.empty()) {
      return {"starting", message + "; " + i.id + ": " + i.message};
    }
  }
  return {"starting", message};
}

}  // namespace morva::zarnlocal
