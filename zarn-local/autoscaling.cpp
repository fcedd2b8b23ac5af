// Autoscaling rules per vexa and region (by cpu, memory, requests or
// timer), their switches, and the log of scaling events, which deploys
// write as manual events.

#include "record_json.h"
#include "service.h"

namespace morva::zarnlocal {

namespace {

// The segment names of the paths, with the up/down member names of each.
struct Kind {
  const char* segment;
  const char* up;
  const char* down;
  std::optional<ScalingRule> AutoscalingRec::*rule;
};
constexpr Kind kKinds[] = {
    {"cpu", "scale_up_cpu", "scale_down_cpu", &AutoscalingRec::cpu},
    {"memory", "scale_up_mem", "scale_down_mem", &AutoscalingRec::mem},
    {"requests", "scale_up_reqs", "scale_down_reqs", &AutoscalingRec::reqs},
};

AutoscalingRec& RecordFor(VexaRec& v, const std::string& region) {
  for (auto& a : v.autoscalings) {
    if (a.region == region) return a;
  }
  v.autoscalings.push_back({region, {}, {}, {}, {}});
  return v.autoscalings.back();
}

Result<Json> RegionBody(Call& c, std::string& region) {
  auto body = ParseObject(c.body);
  if (body.err) return body.err;
  if (auto err = ReadString(body.value, "region", region)) return err;
  if (!FindRegion(c.state, region)) return InvalidArgs("unknown region \"" + region + "\"");
  return body;
}

Result<Reply> SetRule(Call& c, const Kind& kind) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  std::string region;
  auto body = RegionBody(c, region);
  if (body.err) return body.err;
  ScalingRule r;
  for (auto [name, field] : {std::pair{"min_num", &r.minNum},
                             {"max_num", &r.maxNum},
                             {"step", &r.step},
                             {kind.up, &r.scaleUp},
                             {kind.down, &r.scaleDown}}) {
    if (auto err = ReadU32(body.value, name, *field)) return err;
  }
  if (r.minNum > r.maxNum) return InvalidArgs("min_num must not exceed max_num");
  auto& slot = RecordFor(*v.value, region).*kind.rule;
  r.ctime = slot ? slot->ctime : c.store().Now();
  r.mtime = c.store().Now();
  slot = r;
  return Reply::Empty();
}

Result<Reply> SetTimer(Call& c) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  std::string region;
  auto body = RegionBody(c, region);
  if (body.err) return body.err;
  TimerRule t;
  if (auto err = ReadU32(body.value, "default", t.defaultNum)) return err;
  if (const Json* list = Member(body.value, "time_trigger"); list && !list->is_null()) {
    if (!list->is_array()) return InvalidArgs("member \"time_trigger\" must be a list");
    for (const auto& e : *list) {
      TimeTrigger tt;
      if (!e.is_object()) return InvalidArgs("member \"time_trigger\" must hold objects");
      if (auto err = ReadString(e, "from", tt.from)) return err;
      if (auto err = ReadString(e, "to", tt.to)) return err;
      if (auto err = ReadU32(e, "expect", tt.expect)) return err;
      t.triggers.push_back(std::move(tt));
    }
  }
  auto& slot = RecordFor(*v.value, region).timer;
  t.ctime = slot ? slot->ctime : c.store().Now();
  t.mtime = c.store().Now();
  slot = t;
  return Reply::Empty();
}

// The rule's enabled flag for a segment, or nullptr.
bool* Enabled(AutoscalingRec& a, const std::string& segment) {
  if (segment == "timer") return a.timer ? &a.timer->enabled : nullptr;
  for (const auto& k : kKinds) {
    if (segment == k.segment) return (a.*k.rule) ? &(a.*k.rule)->enabled : nullptr;
  }
  return nullptr;
}

Result<AutoscalingRec*> ExistingRule(Call& c, VexaRec& v, const std::string& region) {
  const std::string& segment = c.params[1];
  for (auto& a : v.autoscalings) {
    if (a.region == region && Enabled(a, segment)) return &a;
  }
  return NotFound("no " + segment + " autoscaling of vexa " + v.name + " in region " + region);
}

Result<Reply> Switch(Call& c) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  const std::string& action = c.query["action"];
  if (action != "enable" && action != "disable") {
    return InvalidArgs("action must be enable or disable, got \"" + action + "\"");
  }
  auto a = ExistingRule(c, *v.value, c.query["region"]);
  if (a.err) return a.err;
  *Enabled(*a.value, c.params[1]) = action == "enable";
  return Reply::Empty();
}

Result<Reply> Delete(Call& c) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  auto a = ExistingRule(c, *v.value, c.query["region"]);
  if (a.err) return a.err;
  if (c.params[1] == "timer") a.value->timer.reset();
  for (const auto& k : kKinds) {
    if (c.params[1] == k.segment) (a.value->*k.rule).reset();
  }
  return Reply::Empty();
}

Json RuleJson(Call& c, const ScalingRule& r, const Kind& k) {
  return Json{{"enabled", r.enabled},
              {"min_num", r.minNum},
              {"max_num", r.maxNum},
              {"step", r.step},
              {k.up, r.scaleUp},
              {k.down, r.scaleDown},
              {"ctime", c.store().Time(r.ctime)},
              {"mtime", c.store().Time(r.mtime)}};
}

Result<Reply> List(Call& c) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  Json list = Json::array();
  static const char* kMembers[] = {"by_cpu", "by_mem", "by_reqs"};
  for (const auto& a : v.value->autoscalings) {
    Json j{{"vexa", v.value->name}, {"region", a.region}};
    for (size_t i = 0; i < 3; ++i) {
      if (a.*kKinds[i].rule) j[kMembers[i]] = RuleJson(c, *(a.*kKinds[i].rule), kKinds[i]);
    }
    if (a.timer) {
      Json triggers = Json::array();
      for (const auto& t : a.timer->triggers) {
        triggers.push_back(Json{{"from", t.from}, {"to", t.to}, {"expect", t.expect}});
      }
      j["by_timer"] = Json{{"enabled", a.timer->enabled},
                           {"default", a.timer->defaultNum},
                           {"time_trigger", std::move(triggers)},
                           {"ctime", c.store().Time(a.timer->ctime)},
                           {"mtime", c.store().Time(a.timer->mtime)}};
    }
    if (j.size() > 2) list.push_back(std::move(j));
  }
  return Reply::OfJson(list);
}

// Pages count from 1; from and to are epoch seconds.
Result<Reply> Logs(Call& c) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  int64_t page = 1, size = 20, from = INT64_MIN, to = INT64_MAX;
  // The first record of a page, (page - 1) * size, stays far within 64 bits.
  if (auto err = ReadQueryNumber(c.query, "page_num", page, 1, INT32_MAX)) return err;
  if (auto err = ReadQueryNumber(c.query, "page_size", size, 1, 1000)) return err;
  for (auto [key, out] : {std::pair{"from", &from}, {"to", &to}}) {
    if (auto err = ReadQueryNumber(c.query, key, *out, INT64_MIN, INT64_MAX)) return err;
  }
  std::vector<const ScalingLogRec*> hits;
  for (const auto& l : v.value->scalingLogs) {
    int64_t secs = l.ctime / 1'000'000'000;
    bool regionOk = c.query["region"].empty() || c.query["region"] == l.region;
    if (regionOk && secs >= from && secs <= to) hits.push_back(&l);
  }
  Json logs = Json::array();
  for (int64_t i = (page - 1) * size; i < std::ssize(hits) && i < page * size; ++i) {
    const auto& l = *hits[static_cast<size_t>(i)];
    logs.push_back(Json{{"region", l.region},
                        {"verstr", l.verstr},
                        {"trigger_type", l.triggerType},
                        {"actual", l.actual},
                        {"expect", l.expect},
                        {"metric", l.metric},
                        {"status", l.status},
                        {"ctime", c.store().Time(l.ctime)}});
  }
  return Reply::OfJson(
      Json{{"total", static_cast<int32_t>(hits.size())}, {"logs", std::move(logs)}});
}

}  // namespace

void AddAutoscalingRoutes(Router& r) {
  for (const auto& k : kKinds) {
    r.Add("POST", std::string("/v1/vexas/*/autoscalings/") + k.segment,
          std::string("autoscalings.") + k.segment, [&k](Call& c) { return SetRule(c, k); });
  }
  r.Add("POST", "/v1/vexas/*/autoscalings/timer", "autoscalings.timer", SetTimer);
  r.Add("GET", "/v1/vexas/*/autoscalings/logs", "autoscalings.logs", Logs);
  r.Add("GET", "/v1/vexas/*/autoscalings", "autoscalings.list", List);
  r.Add("POST", "/v1/vexas/*/autoscalings/*/switch", "autoscalings.switch", Switch);
  r.Add("DELETE", "/v1/vexas/*/autoscalings/*", "autoscalings.delete", Delete);
}

}  // namespace morva::zarnlocal
