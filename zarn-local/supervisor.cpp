#include "supervisor.h"

#include <algorithm>
#include <cstdio>

namespace morva::zarnlocal {

namespace {

using namespace std::chrono_literals;

// Instances of a deploy that may fail before it ever ran: past them it is
// failed, and its instances are left as they ended.
constexpr uint32_t kEarlyFailures = 3;
// A log search's bound on the runtime's answer.
constexpr auto kOutputTime = 20s;
// What removing the instances at exit may take.
constexpr auto kRemoveTime = 60s;

bool SamePlace(const runtime::Placement& a, const runtime::Placement& b) {
  return a.vexa == b.vexa && a.release == b.release && a.region == b.region;
}

std::vector<runtime::Instance> Of(const std::vector<runtime::Instance>& all,
                                  const runtime::Placement& where) {
  std::vector<runtime::Instance> out;
  for (const auto& i : all) {
    if (SamePlace(i.where, where)) out.push_back(i);
  }
  return out;
}

}  // namespace

Supervisor::Supervisor(Store& store, const Options& opts, std::unique_ptr<runtime::Runtime> runner,
                       std::unique_ptr<runtime::Runtime> reader, SupervisorPace pace)
    : store_(store),
      opts_(opts),
      runner_(std::move(runner)),
      reader_(std::move(reader)),
      pace_(pace) {
  std::tie(ctx_, cancel_) = Context::WithCancel(Context::Background());
}

Supervisor::~Supervisor() {
  if (thread_.joinable()) Stop(false);
}

void Supervisor::Start() {
  thread_ = std::thread([this] { Loop(); });
}

void Supervisor::Stop(bool removeAll) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  cancel_();
  if (thread_.joinable()) thread_.join();
  if (!removeAll) return;
  std::set<std::string> vexas;
  for (const auto& i : Snapshot()) vexas.insert(i.where.vexa);
  auto [ctx, release] = Context::WithTimeout(Context::Background(), kRemoveTime);
  for (const auto& v : vexas) {
    if (Error err = runner_->Remove(ctx, v)) {
      std::fprintf(stderr, "zarn-local: runtime: %s\n", err.Text().c_str());
    }
  }
  release();
}

void Supervisor::Kick() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    kicked_ = true;
  }
  wake_.notify_all();
}

void Supervisor::Forget(const std::string& vexa) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    forgotten_.insert(vexa);
    kicked_ = true;
  }
  wake_.notify_all();
}

std::vector<runtime::Instance> Supervisor::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return snapshot_;
}

std::vector<runtime::Instance> Supervisor::Instances(const std::string& vexa) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<runtime::Instance> out;
  for (const auto& i : snapshot_) {
    if (i.where.vexa == vexa) out.push_back(i);
  }
  return out;
}

uint32_t Supervisor::Alive(const runtime::Placement& where) const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<uint32_t>(std::count_if(snapshot_.begin(), snapshot_.end(), [&](auto& i) {
    return SamePlace(i.where, where) && i.state != runtime::State::failed;
  }));
}

std::vector<uint16_t> Supervisor::RunningPorts(const std::string& vexa) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<uint16_t> ports;
  for (const auto& i : snapshot_) {
    if (i.where.vexa == vexa && i.state == runtime::State::running && i.hostPort != 0) {
      ports.push_back(i.hostPort);
    }
  }
  return ports;
}

Result<std::vector<runtime::OutputLine>> Supervisor::Output(const runtime::Placement& where,
                                                            int64_t fromMs, int64_t toMs) {
  std::lock_guard<std::mutex> lock(readerMu_);
  auto [ctx, release] = Context::WithTimeout(Context::Background(), kOutputTime);
  auto lines = reader_->Output(ctx, where, fromMs, toMs);
  release();
  return lines;
}

void Supervisor::Loop() {
  for (;;) {
    Round();
    std::unique_lock<std::mutex> lock(mu_);
    wake_.wait_for(lock, pace_.round, [this] { return kicked_ || stopping_; });
    if (stopping_) return;
    kicked_ = false;
  }
}

void Supervisor::Round() {
  RemoveForgotten();
  Desired desired;
  {
    auto lock = store_.Lock();
    desired = ReadDesired(store_.state(), opts_);
  }
  owned_ = desired.vexas;
  if (!Look()) return;
  std::vector<runtime::Instance> all = Snapshot();
  bool changed = false;
  for (const auto& w : desired.placements) changed |= Reconcile(w, Of(all, w.spec.where));
  changed |= StopStale(desired, all);
  if (changed && !Look()) return;
  WriteStatuses(desired, Snapshot());
  // What is remembered of deploys that no longer decide anything goes.
  for (auto it = memory_.begin(); it != memory_.end();) {
    bool current = std::any_of(desired.placements.begin(), desired.placements.end(),
                               [&](const Wanted& w) { return w.deployId == it->first; });
    it = current ? std::next(it) : memory_.erase(it);
  }
}

void Supervisor::RemoveForgotten() {
  std::set<std::string> gone;
  {
    std::lock_guard<std::mutex> lock(mu_);
    gone.swap(forgotten_);
  }
  for (const auto& vexa : gone) {
    if (Error err = runner_->Remove(ctx_, vexa)) {
      Report(err);
      std::lock_guard<std::mutex> lock(mu_);
      forgotten_.insert(vexa);  // tried again next round
    }
  }
}

bool Supervisor::Look() {
  // Vexa by vexa: instances of others on the same daemon (another
  // zarn-local's) are neither probed nor shown.
  std::vector<runtime::Instance> all;
  for (const auto& vexa : owned_) {
    auto mine = runner_->Instances(ctx_, vexa);
    if (mine.err) {
      Report(mine.err);
      return false;
    }
    all.insert(all.end(), mine.value.begin(), mine.value.end());
  }
  std::lock_guard<std::mutex> lock(mu_);
  snapshot_ = std::move(all);
  return true;
}

bool Supervisor::Reconcile(const Wanted& w, const std::vector<runtime::Instance>& mine) {
  Memory& m = memory_[w.deployId];
  if (!m.progress.failure.empty() && m.nextScale == std::chrono::steady_clock::time_point::max()) {
    return false;  // failed for good
  }
  auto now = std::chrono::steady_clock::now();
  auto failed = static_cast<uint32_t>(std::count_if(
      mine.begin(), mine.end(), [](auto& i) { return i.state == runtime::State::failed; }));
  auto alive = static_cast<uint32_t>(mine.size()) - failed;
  if ((m.progress.scaled && alive == w.expect && failed == 0) || now < m.nextScale) return false;
  if (failed > 0 && !m.ran && (m.replaced += failed) >= kEarlyFailures) {
    // An app that ends as it starts is not started again and again.
    auto last = std::find_if(mine.begin(), mine.end(),
                             [](auto& i) { return i.state == runtime::State::failed; });
    m.progress.failure = last->id + " " + last->message;
    m.nextScale = std::chrono::steady_clock::time_point::max();
    return false;
  }
  Error err = runner_->Scale(ctx_, w.spec, w.expect);
  if (ctx_->Done()) return false;
  m.nextScale = now + pace_.settle;
  if (!err) {
    m.progress = {true, ""};
    return true;
  }
  Report(err);
  if (runtime::ImageMissing(err)) {
    m.progress.failure = "image " + w.image + " not found in the registry";
    m.nextScale = std::chrono::steady_clock::time_point::max();
  } else {
    m.progress.failure = err.Text();
    m.nextScale = now + pace_.retry;
  }
  return true;
}

bool Supervisor::StopStale(const Desired& desired, const std::vector<runtime::Instance>& all) {
  std::vector<runtime::Placement> stale;
  for (const auto& i : all) {
    bool wanted = std::any_of(desired.placements.begin(), desired.placements.end(),
                              [&](const Wanted& w) { return SamePlace(w.spec.where, i.where); });
    bool listed = std::any_of(stale.begin(), stale.end(),
                              [&](const auto& p) { return SamePlace(p, i.where); });
    if (!wanted && !listed) stale.push_back(i.where);
  }
  std::vector<runtime::ReleaseSpec> specs;
  {
    auto lock = store_.Lock();
    State& s = store_.state();
    for (const auto& where : stale) {
      auto v = std::find_if(s.vexas.begin(), s.vexas.end(),
                            [&](const VexaRec& x) { return x.name == where.vexa; });
      if (v == s.vexas.end()) continue;
      auto r = std::find_if(v->releases.begin(), v->releases.end(),
                            [&](const ReleaseRec& x) { return x.verstr == where.release; });
      if (r == v->releases.end()) continue;
      specs.push_back(SpecOf(s, opts_, *v, *r, where.region));
    }
  }
  for (const auto& spec : specs) {
    if (ctx_->Done()) break;
    Report(runner_->Scale(ctx_, spec, 0));
  }
  return !specs.empty();
}

void Supervisor::WriteStatuses(const Desired& desired, const std::vector<runtime::Instance>& all) {
  auto lock = store_.Lock();
  State& s = store_.state();
  bool changed = false;
  for (const auto& w : desired.placements) {
    Memory& m = memory_[w.deployId];
    DeployStatus now = StatusOf(w, m.progress, Of(all, w.spec.where));
    if (now.status == "running") m.ran = true;
    if (now.status == w.status && now.message == w.message) continue;
    VexaRec* v = FindVexa(s, w.spec.where.vexa);
    if (!v) continue;
    for (auto& d : v->deploys) {
      if (d.id != w.deployId) continue;
      d.status = now.status;
      d.message = now.message;
      changed = true;
    }
  }
  for (const auto& old : desired.superseded) {
    VexaRec* v = FindVexa(s, old.vexa);
    if (!v) continue;
    for (auto& d : v->deploys) {
      if (d.id != old.deployId || (d.status != "pulling" && d.status != "starting")) continue;
      d.status = "failed";
      d.message = "superseded by deploy " + old.by + " before it ran";
      changed = true;
    }
  }
  if (!changed) {
    store_.Forget();
  } else if (Error err = store_.Save()) {
    store_.Revert();
    Report(err);
  }
}

void Supervisor::Report(const Error& err) {
  // A call cut short by the stop is no news.
  if (!err || ctx_->Done() || err.Text() == reported_) return;
  reported_ = err.Text();
  std::fprintf(stderr, "zarn-local: runtime: %s\n", reported_.c_str());
}

}  // namespace morva::zarnlocal
