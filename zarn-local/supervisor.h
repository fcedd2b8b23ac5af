// The supervisor of the docker and swarm runtimes: a thread of its own
// that brings the runtime to what the deploys ask (each release and
// region's count), replaces failed instances, and writes each deploy's
// status and message back into the state. The store is locked only to read
// what is wanted and to write what came of it, never while the runtime is
// asked, so requests are answered while an image is pulled.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "desired.h"
#include "options.h"
#include "runtime/runtime.h"
#include "store.h"

namespace morva::zarnlocal {

struct SupervisorPace {
  // How often the runtime is looked at when nothing calls for it sooner.
  std::chrono::milliseconds round{1000};
  // How long a placement that was just scaled is given to come up before
  // it is scaled again, and how long a failed call waits for its retry.
  std::chrono::milliseconds settle{3000};
  std::chrono::milliseconds retry{5000};
};

class Supervisor {
 public:
  // runner serves the thread; reader the log searches, which requests make
  // while the thread may be in a long call.
  Supervisor(Store& store, const Options& opts, std::unique_ptr<runtime::Runtime> runner,
             std::unique_ptr<runtime::Runtime> reader, SupervisorPace pace = {});
  ~Supervisor();
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  void Start();
  // One look at the runtime and what the deploys want, and what follows
  // from it; the thread makes one round after another.
  void Round();
  // Ends the thread, its call under way cancelled; with removeAll, every
  // instance it saw is removed.
  void Stop(bool removeAll);
  // Makes the thread look again now rather than at its next round.
  void Kick();
  // The vexa went: its instances go on the next round.
  void Forget(const std::string& vexa);

  // From the latest look at the runtime.
  std::vector<runtime::Instance> Instances(const std::string& vexa) const;
  // The instances of the placement that are not failed.
  uint32_t Alive(const runtime::Placement& where) const;
  // The host ports (on 127.0.0.1) of the vexa's Running instances.
  std::vector<uint16_t> RunningPorts(const std::string& vexa) const;

  // What the placement's instances wrote between from and to (epoch
  // milliseconds, 0 for no bound), asked within a bounded time.
  Result<std::vector<runtime::OutputLine>> Output(const runtime::Placement& where, int64_t fromMs,
                                                  int64_t toMs);

 private:
  struct Memory {
    DeployProgress progress;
    uint32_t replaced = 0;  // failed instances replaced before it ran
    bool ran = false;
    std::chrono::steady_clock::time_point nextScale{};
  };

  void Loop();
  void RemoveForgotten();
  // Each true when it asked the runtime for a change.
  bool Reconcile(const Wanted& w, const std::vector<runtime::Instance>& mine);
  bool StopStale(const Desired& desired, const std::vector<runtime::Instance>& all);
  void WriteStatuses(const Desired& desired, const std::vector<runtime::Instance>& all);
  bool Look();
  std::vector<runtime::Instance> Snapshot() const;
  void Report(const Error& err);

  Store& store_;
  const Options& opts_;
  std::unique_ptr<runtime::Runtime> runner_, reader_;
  SupervisorPace pace_;
  ContextPtr ctx_;
  CancelFunc cancel_;

  mutable std::mutex mu_;  // guards the wake-up, the vexas forgotten and the snapshot
  std::condition_variable wake_;
  bool kicked_ = false, stopping_ = false;
  std::set<std::string> forgotten_;
  std::vector<runtime::Instance> snapshot_;

  std::mutex readerMu_;  // one log search at a time on reader_

  // The thread's own.
  // The vexas of the state, as of the last round: only theirs are looked
  // at, so instances of vexas it does not hold (another zarn-local's, or
  // a run's without a kept state) are left as they are.
  std::set<std::string> owned_;
  std::map<std::string, Memory> memory_;  // by deploy id
  std::string reported_;                  // the last error written, not repeated
  std::thread thread_;
};

}  // namespace morva::zarnlocal
