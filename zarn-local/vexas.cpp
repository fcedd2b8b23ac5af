// Vexas of an account: register, unregister, list, and apply or unapply
// for access to another account's vexa.
#include <algorithm>

#include "record_json.h"
#include "service.h"

namespace morva::zarnlocal {

namespace {

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  auto ok = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  };
  return std::all_of(name.begin(), name.end(), ok) && name[0] != '-' && name[0] != '.' &&
         name[0] != '_';
}

bool ValidMode(const std::string& mode) {
  return mode == "PRIVATE" || mode == "PUBLIC" || mode == "PROTECTED";
}

Json VexaInfo(const VexaRec& v) {
  return Json{{"desc", v.desc}, {"mode", v.mode}, {"name", v.name}};
}

Result<Reply> CreateVexa(Call& c) {
  auto body = ParseObject(c.body);
  if (body.err) return body.err;
  VexaRec v;
  if (auto err = ReadString(body.value, "name", v.name)) return err;
  if (auto err = ReadString(body.value, "mode", v.mode)) return err;
  if (auto err = ReadString(body.value, "desc", v.desc)) return err;
  if (!ValidName(v.name)) {
    return InvalidArgs("invalid vexa name \"" + v.name +
                       "\": 1 to 63 letters, digits, \"-\", \"_\" or \".\", "
                       "starting with a letter or digit");
  }
  if (!ValidMode(v.mode)) {
    return InvalidArgs("invalid mode \"" + v.mode + "\": PRIVATE, PUBLIC or PROTECTED");
  }
  if (FindVexa(c.state, v.name)) return Conflict("vexa " + v.name + " already exists");
  v.owner = c.account;
  v.ctime = c.store().Now();
  c.state.vexas.push_back(std::move(v));
  return Reply::Empty();
}

Result<Reply> DeleteVexa(Call& c) {
  auto v = OwnedVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  if (c.svc.supervisor) c.svc.supervisor->Forget(v.value->name);
  auto& all = c.state.vexas;
  all.erase(std::remove_if(all.begin(), all.end(), [&](auto& x) { return &x == v.value; }),
            all.end());
  return Reply::Empty();
}

Result<Reply> ListVexas(Call& c) {
  Json list = Json::array();
  for (const auto& v : c.state.vexas) {
    if (v.owner == c.account) list.push_back(VexaInfo(v));
  }
  for (const auto& v : c.state.vexas) {
    if (std::find(v.applicants.begin(), v.applicants.end(), c.account) != v.applicants.end()) {
      list.push_back(VexaInfo(v));
    }
  }
  return Reply::OfJson(list);
}

Result<Reply> ApplyVexa(Call& c) {
  VexaRec* v = FindVexa(c.state, c.params[0]);
  if (!v) return NotFound("vexa " + c.params[0] + " is not found");
  if (v->owner == c.account) return Conflict("vexa " + v->name + " is your own");
  if (v->mode != "PUBLIC") {
    return Forbidden("vexa " + v->name + " is " + v->mode +
                     ": only PUBLIC vexas take applications");
  }
  auto& who = v->applicants;
  if (std::find(who.begin(), who.end(), c.account) != who.end()) {
    return Conflict("access to vexa " + v->name + " was granted already");
  }
  who.push_back(c.account);
  return Reply::Empty();
}

Result<Reply> UnApplyVexa(Call& c) {
  VexaRec* v = FindVexa(c.state, c.params[0]);
  if (!v) return NotFound("vexa " + c.params[0] + " is not found");
  auto& who = v->applicants;
  auto it = std::find(who.begin(), who.end(), c.account);
  if (it == who.end()) return NotFound("no access to vexa " + v->name + " to revoke");
  who.erase(it);
  return Reply::Empty();
}

}  // namespace

void AddVexaRoutes(Router& r) {
  r.Add("POST", "/v1/vexas", "vexas.create", CreateVexa);
  r.Add("GET", "/v1/vexas", "vexas.list", ListVexas);
  r.Add("DELETE", "/v1/vexas/*", "vexas.delete", DeleteVexa);
  r.Add("POST", "/v1/vexas/*/apply", "vexas.apply", ApplyVexa);
  r.Add("POST", "/v1/vexas/*/unapply", "vexas.unapply", UnApplyVexa);
}

}  // namespace morva::zarnlocal
