// Operations the tool offers without calling them from a command: the
// monitoring series, the description change and interactive exec.

#include "record_json.h"
#include "service.h"

namespace morva::zarnlocal {

namespace {

constexpr int64_t kMaxPoints = 1000;
// Epoch seconds of years 1 to 9999: any difference of two stays within 64
// bits, and so does every point of a series.
constexpr int64_t kFirstSecond = -62135596800, kLastSecond = 253402300799;

// A made-up series per running instance: from, to and step in seconds.
Result<Reply> GetVexaMonitors(Call& c) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  int64_t to = c.store().Now() / 1'000'000'000, from = to - 600, step = 60;
  for (auto [key, out] : {std::pair{"from", &from}, {"to", &to}}) {
    if (auto err = ReadQueryNumber(c.query, key, *out, kFirstSecond, kLastSecond)) return err;
  }
  if (auto err = ReadQueryNumber(c.query, "step", step, 1, kLastSecond - kFirstSecond)) return err;
  if (from > to || (to - from) / step >= kMaxPoints) {
    return InvalidArgs("from, to and step must give 1 to " + std::to_string(kMaxPoints) +
                       " points");
  }
  int64_t points = (to - from) / step + 1;
  std::string metric = c.query["metric"].empty() ? "cpu" : c.query["metric"];
  Json list = Json::array();
  for (const auto& i : v.value->instances) {
    if (!c.query["region"].empty() && i.region != c.query["region"]) continue;
    if (!c.query["release_ver"].empty() && i.verstr != c.query["release_ver"]) continue;
    if (!c.query["instance_id"].empty() && i.id != c.query["instance_id"]) continue;
    Json values = Json::array();
    for (int64_t n = 0; n < points; ++n) {
      values.push_back(Json::array(
          {from + n * step, std::to_string(0.25 + 0.01 * static_cast<double>(n % 10))}));
    }
    list.push_back(Json{{"metric",
                         {{"__name__", metric},
                          {"instance", i.id},
                          {"region", i.region},
                          {"release_ver", i.verstr}}},
                        {"values", std::move(values)}});
  }
  return Reply::OfJson(list);
}

Result<Reply> ChangeVexaDesc(Call& c) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  auto body = ParseObject(c.body);
  if (body.err) return body.err;
  std::string desc;
  if (auto err = ReadString(body.value, "desc", desc)) return err;
  v.value->desc = desc;
  return Reply::Empty();
}

const InstanceRec* FindInstance(const VexaRec& v, const std::string& region,
                                const std::string& id) {
  for (const auto& i : v.instances) {
    if (i.region == region && i.id == id) return &i;
  }
  return nullptr;
}

Result<Reply> CreateExec(Call& c) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  if (!FindInstance(*v.value, c.params[1], c.params[2])) {
    return NotFound("instance " + c.params[2] + " in region " + c.params[1] + " is not found");
  }
  return Reply::OfJson(Json(c.store().NewId("exec-")));
}

Result<Reply> ResizeExecTTY(Call& c) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  if (!FindInstance(*v.value, c.params[1], c.params[2])) {
    return NotFound("instance " + c.params[2] + " in region " + c.params[1] + " is not found");
  }
  if (c.params[3].rfind("exec-", 0) != 0) return NotFound("exec " + c.params[3] + " is not found");
  auto body = ParseObject(c.body);
  if (body.err) return body.err;
  int32_t h = 0, w = 0;
  if (auto err = ReadI32(body.value, "h", h)) return err;
  if (auto err = ReadI32(body.value, "w", w)) return err;
  if (h < 0 || w < 0) return InvalidArgs("h and w must not be negative");
  return Reply::Empty();
}

}  // namespace

void AddMonitorDescExecRoutes(Router& r) {
  r.Add("GET", "/v1/vexas/*/monitors", "vexas.monitors", GetVexaMonitors);
  r.Add("POST", "/v1/vexas/*/desc", "vexas.desc", ChangeVexaDesc);
  r.Add("POST", "/v1/vexas/*/regions/*/instances/*/exec", "exec.create", CreateExec);
  r.Add("POST", "/v1/vexas/*/regions/*/instances/*/exec/*/resize", "exec.resize", ResizeExecTTY);
}

}  // namespace morva::zarnlocal
