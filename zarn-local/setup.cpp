#include "setup.h"

#include <algorithm>

#include "persistence.h"
#include "record_json.h"
#include "runtimes.h"

namespace morva::zarnlocal {

namespace {

// "--keys: open /x: No such file or directory": the flag that named the file.
morva::Error FlagError(const char* flag, const morva::Error& err) {
  return NewError(std::string("--") + flag + ": " + err.Text());
}

struct Initial {
  State state;
  std::unique_ptr<StateDb> db;
  bool fresh = true;  // nothing kept yet: the database takes all of it
};

// The caller holds the state's lock: no other process writes beside it.
Result<Initial> InitialState(const Options& opts) {
  Initial out;
  SetDefaultCatalog(out.state);
  if (!opts.stateFile.empty()) {
    RemoveStaleTemporaries(opts.stateFile);
    std::optional<State> loaded;
    auto db = StateDb::Open(opts.stateFile, loaded);
    if (db.err) return FlagError("state", db.err);
    out.db = std::move(db.value);
    if (loaded) out.state = std::move(*loaded);
    out.fresh = !loaded;
  }
  // An explicit catalogue wins over the one kept in the state.
  if (!opts.catalogFile.empty()) {
    if (auto err = LoadCatalogFile(opts.catalogFile, out.state)) return FlagError("catalog", err);
    out.fresh = true;
  }
  return out;
}

}  // namespace

Result<std::unique_ptr<Service>> MakeService(const Options& opts) {
  KeyRing keys{{kDemoAccessKey, kDemoSecretKey}};
  if (!opts.keysFile.empty()) {
    auto loaded = LoadKeyFile(opts.keysFile);
    if (loaded.err) return FlagError("keys", loaded.err);
    keys = std::move(loaded.value);
  }
  StateLock lock;
  if (!opts.stateFile.empty()) {
    auto taken = StateLock::Take(opts.stateFile);
    if (taken.err) return FlagError("state", taken.err);
    lock = std::move(taken.value);
  }
  auto initial = InitialState(opts);
  if (initial.err) return initial.err;
  Nanos start = 0;
  if (!opts.startTime.empty()) {
    auto t = ParseTime(opts.startTime);
    if (t.err) return t.err;
    // Zero means the real clock, so the epoch itself starts one step later.
    start = t.value == 0 ? 1 : t.value;
  }
  // An aggregate, which make_unique cannot make before clang 16.
  // NOLINTBEGIN(modernize-make-unique)
  auto svc = std::unique_ptr<Service>(
      new Service{opts, std::move(keys),
                  Store(std::move(initial.value.state), std::move(initial.value.db), start,
                        opts.utcOffsetMinutes, opts.timeDigits),
                  std::move(lock), nullptr});
  // NOLINTEND(modernize-make-unique)
  if (initial.value.fresh) {
    auto saving = svc->store.Lock();
    if (auto err = svc->store.SaveAll()) return FlagError("state", err);
  }
  auto supervisor = MakeSupervisor(svc->store, svc->opts);
  if (supervisor.err) return supervisor.err;
  svc->supervisor = std::move(supervisor.value);
  if (opts.seedLogs > 0) {
    auto lock = svc->store.Lock();
    State& s = svc->store.state();
    if (s.regions.empty()) return NewError("--seed-logs needs at least one region");
    // Seeded once: a state file kept across runs holds the block already.
    const VexaRec* bench = FindVexa(s, "bench");
    bool seeded = bench && std::any_of(bench->bulkLogs.begin(), bench->bulkLogs.end(),
                                       [&](const LogBulk& b) { return b.count == opts.seedLogs; });
    Call c{*svc, s, svc->keys.begin()->first, {}, {}, {}};
    if (!seeded) {
      if (auto err = SeedLogs(c, "bench", "v1", s.regions.front().name, opts.seedLogs)) return err;
      if (auto err = svc->store.Save()) return err;
    }
  }
  return svc;
}

}  // namespace morva::zarnlocal
