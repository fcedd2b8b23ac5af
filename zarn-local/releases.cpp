// Releases of a vexa: created from a ReleaseArgs record, shown briefly or
// with the instance counts of each region they were deployed to.
#include <algorithm>

#include "record_json.h"
#include "service.h"

namespace morva::zarnlocal {

namespace {

Json ReleaseJson(const Call& c, const ReleaseRec& r) {
  Json j;
  j["verstr"] = r.verstr;
  if (!r.desc.empty()) j["desc"] = r.desc;
  j["image"] = r.image;
  j["flavor"] = r.flavor;
  j["network"] = r.network;
  j["health_check"] = Json{{"path", r.healthPath}, {"timeout", r.healthTimeout}};
  if (!r.env.empty()) j["env"] = EnvToJson(r.env);
  j["log_file_paths"] = r.logFilePaths ? Json(*r.logFilePaths) : Json(nullptr);
  j["ctime"] = c.svc.store.Time(r.ctime);
  return j;
}

// Per region the release was deployed to, in catalogue order: the count
// its latest deploy asked for and the instances running.
Json Runtimes(const Call& c, const VexaRec& v, const std::string& verstr) {
  Json list = Json::array();
  for (const auto& region : c.state.regions) {
    const DeployRec* last = nullptr;
    for (const auto& d : v.deploys) {
      if (d.verstr == verstr && d.region == region.name) last = &d;
    }
    if (!last) continue;
    auto actual = std::count_if(v.instances.begin(), v.instances.end(), [&](const auto& i) {
      return i.verstr == verstr && i.region == region.name;
    });
    if (c.svc.supervisor) actual = c.svc.supervisor->Alive({v.name, verstr, region.name});
    list.push_back(Json{{"region", region.name},
                        {"expect", last->expect},
                        {"actual", static_cast<uint32_t>(actual)}});
  }
  return list;
}

Json DetailJson(const Call& c, const VexaRec& v, const ReleaseRec& r) {
  Json j = ReleaseJson(c, r);
  j["instances"] = Runtimes(c, v, r.verstr);
  return j;
}

Result<Reply> VexaInfo(Call& c, bool detail) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  Json releases = Json::array();
  for (const auto& r : v.value->releases) {
    releases.push_back(detail ? DetailJson(c, *v.value, r) : ReleaseJson(c, r));
  }
  return Reply::OfJson(Json{{"mode", v.value->mode}, {"releases", std::move(releases)}});
}

Result<Reply> ReleaseInfo(Call& c, bool detail) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  auto r = FindRelease(*v.value, c.params[1]);
  if (r.err) return r.err;
  return Reply::OfJson(detail ? DetailJson(c, *v.value, *r.value) : ReleaseJson(c, *r.value));
}

morva::Error ReadReleaseArgs(std::string_view text, ReleaseRec& r) {
  auto body = ParseObject(text);
  if (body.err) return body.err;
  const Json& b = body.value;
  for (auto [name, field] : {std::pair{"verstr", &r.verstr},
                             {"desc", &r.desc},
                             {"image", &r.image},
                             {"flavor", &r.flavor},
                             {"mount_path", &r.mountPath}}) {
    if (auto err = ReadString(b, name, *field)) return err;
  }
  if (auto err = ReadU32(b, "port", r.port)) return err;
  if (const Json* hc = Member(b, "health_check"); hc && !hc->is_null()) {
    if (!hc->is_object()) return InvalidArgs("member \"health_check\" must be an object");
    if (auto err = ReadString(*hc, "path", r.healthPath)) return err;
    if (auto err = ReadU32(*hc, "timeout", r.healthTimeout)) return err;
  }
  if (auto err = ReadEnv(b, "env", r.env)) return err;
  return ReadStrings(b, "log_file_paths", r.logFilePaths);
}

Result<Reply> CreateRelease(Call& c) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  ReleaseRec r;
  if (auto err = ReadReleaseArgs(c.body, r)) return err;
  if (r.verstr.empty()) return InvalidArgs("the release needs a version name (verstr)");
  if (r.image.empty()) return InvalidArgs("the release needs an image");
  if (!FindFlavor(c.state, r.flavor)) {
    return InvalidArgs("unknown flavor \"" + r.flavor + "\", see the flavor list");
  }
  if (!FindRelease(*v.value, r.verstr).err) {
    return Conflict("release " + r.verstr + " of vexa " + v.value->name + " already exists");
  }
  r.network = "bridge";
  r.ctime = c.store().Now();
  v.value->releases.push_back(std::move(r));
  return Reply::Empty();
}

}  // namespace

void AddReleaseRoutes(Router& r) {
  r.Add("GET", "/v1/vexas/*/info/brief", "vexas.info.brief",
        [](Call& c) { return VexaInfo(c, false); });
  r.Add("GET", "/v1/vexas/*/info/detail", "vexas.info.detail",
        [](Call& c) { return VexaInfo(c, true); });
  r.Add("POST", "/v1/vexas/*/releases", "releases.create", CreateRelease);
  r.Add("GET", "/v1/vexas/*/releases/*/brief", "releases.brief",
        [](Call& c) { return ReleaseInfo(c, false); });
  r.Add("GET", "/v1/vexas/*/releases/*/detail", "releases.detail",
        [](Call& c) { return ReleaseInfo(c, true); });
}

}  // namespace morva::zarnlocal
