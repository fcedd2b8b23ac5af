#include "store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "record_json.h"

namespace morva::zarnlocal {

Store::Store(State state, std::unique_ptr<StateDb> db, Nanos steppingStart, int utcOffsetMinutes,
             int timeDigits)
    : state_(std::move(state)),
      db_(std::move(db)),
      stepping_(steppingStart != 0),
      offset_(utcOffsetMinutes),
      timeDigits_(timeDigits) {
  if (stepping_ && state_.clock < steppingStart) state_.clock = steppingStart;
}

Nanos Store::Now() {
  if (stepping_) return state_.clock += 1'000'000'000;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

std::string Store::NewId(std::string_view prefix) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06llx", static_cast<unsigned long long>(++state_.seq));
  return std::string(prefix) + buf;
}

std::string Store::Time(Nanos t) const {
  return FormatTime(t, offset_, timeDigits_);
}

morva::Error Store::Save() {
  if (db_) return db_->Save(state_);
  Forget();
  return {};
}

morva::Error Store::SaveAll() {
  return db_ ? db_->SaveAll(state_) : Error();
}

void Store::Revert() {
  if (db_) db_->Revert(state_);
}

void Store::Forget() {
  state_.touched.clear();
  state_.imagesTouched = false;
}

VexaRec* FindVexa(State& s, std::string_view name) {
  s.touched.emplace(name);
  auto it = std::find_if(s.vexas.begin(), s.vexas.end(), [&](auto& v) { return v.name == name; });
  return it == s.vexas.end() ? nullptr : &*it;
}

Result<VexaRec*> OwnedVexa(State& s, std::string_view name, const std::string& account) {
  VexaRec* v = FindVexa(s, name);
  if (!v) return NotFound("vexa " + std::string(name) + " is not found");
  if (v->owner != account) {
    return Forbidden("vexa " + std::string(name) + " belongs to another account");
  }
  return v;
}

Result<VexaRec*> VisibleVexa(State& s, std::string_view name, const std::string& account) {
  VexaRec* v = FindVexa(s, name);
  if (!v) return NotFound("vexa " + std::string(name) + " is not found");
  bool granted =
      std::find(v->applicants.begin(), v->applicants.end(), account) != v->applicants.end();
  if (v->owner != account && !granted) {
    return Forbidden("no access to vexa " + std::string(name) + ", apply for it first");
  }
  return v;
}

Result<ReleaseRec*> FindRelease(VexaRec& v, std::string_view verstr) {
  for (auto& r : v.releases) {
    if (r.verstr == verstr) return &r;
  }
  return NotFound("release " + std::string(verstr) + " of vexa " + v.name + " is not found");
}

const RegionRec* FindRegion(const State& s, std::string_view name) {
  for (const auto& r : s.regions) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

const FlavorRec* FindFlavor(const State& s, std::string_view name) {
  for (const auto& f : s.flavors) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace morva::zarnlocal
