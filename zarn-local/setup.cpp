#include "setup.h"

#include <algorithm>

#include "persistence.h"
#include "wire.h"

namespace morva::zarnlocal {

namespace {

// "--keys: open /x: No such file or directory": the flag that named the file.
morva::Error FlagError(const char* flag, const morva::Error& err) {
  return NewError(std::string("--") + flag + ": " + err.Text());
}

// The caller holds the state's lock: no other process writes beside it.
Result<State> InitialState(const Options& opts) {
  State s;
  SetDefaultCatalog(s);
  if (!opts.stateFile.empty()) {
    RemoveStaleTemporaries(opts.stateFile);
    auto loaded = LoadStateFile(opts.stateFile);
    if (loaded.err) return FlagError("state", loaded.err);
    if (loaded.value) s = std::move(*loaded.value);
  }
  // An explicit catalogue wins over the one kept in the state.
  if (!opts.catalogFile.empty()) {
    if (auto err = LoadCatalogFile(opts.catalogFile, s)) return FlagError("catalog", err);
  }
  return s;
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
  auto state = InitialState(opts);
  if (state.err) return state.err;
  Nanos start = 0;
  if (!opts.startTime.empty()) {
    auto t = ParseTime(opts.startTime);
    if (t.err) return t.err;
    // Zero means the real clock, so the epoch itself starts one step later.
    start = t.value == 0 ? 1 : t.value;
  }
  // An aggregate, which make_unique cannot make before clang 16.
  // NOLINTBEGIN(modernize-make-unique)
  auto svc = std::unique_ptr<Service>(new Service{
      opts, std::move(keys),
      Store(std::move(state.value), opts.stateFile, start, opts.utcOffsetMinutes, opts.timeDigits),
      std::move(lock)});
  // NOLINTEND(modernize-make-unique)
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
