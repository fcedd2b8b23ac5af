// Deploys: each sets how many instances of one release run in one region.
// On the records runtime the instances follow at once, so every deploy
// ends as "success"; on the others the supervisor brings them up and
// writes the deploy's status as it goes.
#include "record_json.h"
#include "service.h"

namespace morva::zarnlocal {

namespace {

// More than any local test needs, and a guard against runaway loops.
constexpr uint32_t kMaxInstances = 100;

Json DeployJson(const Call& c, const DeployRec& d) {
  return Json{{"deployment_id", d.id}, {"verstr", d.verstr},  {"region", d.region},
              {"origin", d.origin},    {"expect", d.expect},  {"ctime", c.svc.store.Time(d.ctime)},
              {"status", d.status},    {"message", d.message}};
}

Result<Reply> CreateDeployment(Call& c) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  auto body = ParseObject(c.body);
  if (body.err) return body.err;
  DeployRec d;
  if (auto err = ReadString(body.value, "verstr", d.verstr)) return err;
  if (auto err = ReadString(body.value, "region", d.region)) return err;
  if (auto err = ReadU32(body.value, "expect", d.expect)) return err;
  auto release = FindRelease(*v.value, d.verstr);
  if (release.err) return release.err;
  if (!FindRegion(c.state, d.region)) {
    return InvalidArgs("unknown region \"" + d.region + "\", see the region list");
  }
  if (d.expect > kMaxInstances) {
    return InvalidArgs("expect " + std::to_string(d.expect) + " is out of range 0 to " +
                       std::to_string(kMaxInstances));
  }
  d.ctime = c.store().Now();
  d.id = c.store().NewId("dep-");
  if (Supervisor* runner = c.svc.supervisor.get()) {
    // The supervisor pulls and starts them; the deploy tells how that goes.
    d.origin = runner->Alive({v.value->name, d.verstr, d.region});
    d.status = "pulling";
    d.message = "pulling " + release.value->image;
    runner->Kick();
  } else {
    d.origin = ScaleInstances(c, *v.value, *release.value, d.region, d.expect, d.ctime);
    d.status = "success";
    d.message = "scaled from " + std::to_string(d.origin) + " to " + std::to_string(d.expect) +
                " instances";
  }
  v.value->scalingLogs.push_back(
      {d.region, d.verstr, "manual", d.expect, d.expect, "", "success", d.ctime});
  std::string id = d.id;
  v.value->deploys.push_back(std::move(d));
  return Reply::OfJson(Json{{"deployment_id", id}});
}

// Newest first, the way deploy histories are usually read.
Result<Reply> ListDeployments(Call& c) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  Json list = Json::array();
  const auto& all = v.value->deploys;
  // NOLINTNEXTLINE(modernize-loop-convert): newest first
  for (auto it = all.rbegin(); it != all.rend(); ++it) list.push_back(DeployJson(c, *it));
  return Reply::OfJson(list);
}

Result<Reply> GetDeployment(Call& c) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  for (const auto& d : v.value->deploys) {
    if (d.id == c.params[1]) return Reply::OfJson(DeployJson(c, d));
  }
  return NotFound("deploy " + c.params[1] + " of vexa " + v.value->name + " is not found");
}

}  // namespace

void AddDeploymentRoutes(Router& r) {
  r.Add("POST", "/v1/vexas/*/deployments", "deployments.create", CreateDeployment);
  r.Add("GET", "/v1/vexas/*/deployments", "deployments.list", ListDeployments);
  r.Add("GET", "/v1/vexas/*/deployments/*", "deployments.get", GetDeployment);
}

}  // namespace morva::zarnlocal
