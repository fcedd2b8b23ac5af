// Instances of a vexa's releases, started and stopped by deploys: on the
// records runtime each writes a few log records as a real one would; on
// the others they are what the supervisor last saw run.
#include <algorithm>

#include "record_json.h"
#include "service.h"

namespace morva::zarnlocal {

namespace {

void StartLogs(VexaRec& v, const ReleaseRec& r, const InstanceRec& inst, int64_t ms) {
  auto add = [&](const char* type, std::string message) {
    v.logs.push_back({r.verstr, inst.region, inst.id, std::move(message), type, ms++});
  };
  add("stdout", "Starting " + r.image + " as " + inst.id + " (release " + r.verstr + ", region " +
                    inst.region + ", flavor " + r.flavor + ")");
  add("stdout", "Listening on port " + std::to_string(r.port));
  if (r.healthPath.empty()) {
    add("stderr", "WARN no health check configured");
  } else {
    add("stdout",
        "Health check " + r.healthPath + " every " + std::to_string(r.healthTimeout) + "s");
  }
  // An access-log line: its cells are tab-separated.
  add("stdout", "GET /\t200\t3ms");
}

}  // namespace

uint32_t ScaleInstances(Call& c, VexaRec& v, const ReleaseRec& r, const std::string& region,
                        uint32_t expect, Nanos now) {
  auto mine = [&](const InstanceRec& i) { return i.verstr == r.verstr && i.region == region; };
  auto running = static_cast<uint32_t>(std::count_if(v.instances.begin(), v.instances.end(), mine));
  int64_t ms = now / 1'000'000;
  for (uint32_t n = running; n < expect; ++n) {
    InstanceRec inst{c.store().NewId(v.name + "-" + r.verstr + "-"), region, r.verstr, "Running",
                     now};
    StartLogs(v, r, inst, ms);
    ms += 10;
    v.instances.push_back(std::move(inst));
  }
  // Scaling down stops the newest instances first.
  for (uint32_t n = running; n > expect; --n) {
    auto it = std::find_if(v.instances.rbegin(), v.instances.rend(), mine);
    v.logs.push_back(
        {r.verstr, region, it->id, "Stopping " + it->id + ": scaled down", "stdout", ms++});
    v.instances.erase(std::next(it).base());
  }
  return running;
}

namespace {

// The instances the supervisor last saw, as records.
std::vector<InstanceRec> RuntimeInstances(const Supervisor& s, const std::string& vexa) {
  std::vector<InstanceRec> out;
  for (const auto& i : s.Instances(vexa)) {
    auto created = ParseTime(i.created);
    out.push_back({i.id, i.where.region, i.where.release, runtime::StateName(i.state),
                   created.err ? 0 : created.value});
  }
  return out;
}

Result<Reply> GetVexaInstances(Call& c) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  const std::string& region = c.query["region"];
  const std::string& verstr = c.query["release_ver"];
  if (!region.empty() && !FindRegion(c.state, region)) {
    return NotFound("region " + region + " is not found");
  }
  if (!verstr.empty()) {
    if (auto r = FindRelease(*v.value, verstr); r.err) return r.err;
  }
  const std::vector<InstanceRec> running =
      c.svc.supervisor ? RuntimeInstances(*c.svc.supervisor, v.value->name) : v.value->instances;
  Json groups = Json::array();
  for (const auto& rel : v.value->releases) {
    if (!verstr.empty() && rel.verstr != verstr) continue;
    for (const auto& reg : c.state.regions) {
      if (!region.empty() && reg.name != region) continue;
      Json list = Json::array();
      for (const auto& i : running) {
        if (i.verstr != rel.verstr || i.region != reg.name) continue;
        list.push_back(
            Json{{"ctime", c.store().Time(i.ctime)}, {"id", i.id}, {"status", i.status}});
      }
      if (list.empty()) continue;
      groups.push_back(
          Json{{"region", reg.name}, {"verstr", rel.verstr}, {"instances", std::move(list)}});
    }
  }
  return Reply::OfJson(groups);
}

}  // namespace

void AddInstanceRoutes(Router& r) {
  r.Add("GET", "/v1/vexas/*/instances", "instances.list", GetVexaInstances);
}

}  // namespace morva::zarnlocal
