// The state behind one lock, its clock and its ids, and the lookups that
// decide who may see or change a vexa. A change takes the lock alone; reads
// share it and change nothing, not even what FindVexa notes for Save.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "model.h"
#include "reply.h"
#include "state_db.h"

namespace morva::zarnlocal {

class Store {
 public:
  // With a stepping clock (start > 0) time starts there and moves one
  // second per change, so that answers are the same on every run.
  // Times are written at utcOffsetMinutes, with timeDigits fraction digits
  // (FormatTime).
  Store(State state, std::unique_ptr<StateDb> db, Nanos steppingStart, int utcOffsetMinutes,
        int timeDigits = -1);

  // The store alone, to change it.
  std::unique_lock<std::shared_mutex> Lock() { return std::unique_lock<std::shared_mutex>(mu_); }
  // The store shared with other readers, for as long as it lives.
  class Reading {
   public:
    explicit Reading(Store& store);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    std::shared_lock<std::shared_mutex> lock_;
  };
  Reading ReadLock() { return Reading(*this); }
  // Whether this thread holds the store as a reader.
  static bool ReadingHere();
  // The callers below hold the lock (Now and NewId, alone).
  State& state() { return state_; }
  Nanos Now();
  // prefix followed by a fresh, never reused sequence number.
  std::string NewId(std::string_view prefix);
  std::string Time(Nanos t) const;
  int utcOffsetMinutes() const { return offset_; }
  // Puts the change of the request just served in the database, when
  // there is one; Revert, after a Save that failed, takes it back.
  morva::Error Save();
  void Revert();
  // Every record, as the database's content at start.
  morva::Error SaveAll();
  // After a request that changed nothing.
  void Forget();

 private:
  std::shared_mutex mu_;
  State state_;
  std::unique_ptr<StateDb> db_;
  bool stepping_;
  int offset_;
  int timeDigits_;
};

// The store's lock as a handler holds it: shared with other readers for a
// read, alone for a route that changes it.
class StoreHold {
 public:
  StoreHold(Store& store, bool alone);
  // Lets the lock go while the handler waits on something outside (the
  // registry, a daemon), so that others are not held up by it: no pointer
  // or reference into the state may be kept across, and a change looks
  // its vexas up again after it (a save meanwhile forgets what was
  // looked up before).
  void Release();
  void Retake();

 private:
  Store& store_;
  bool alone_;
  std::optional<Store::Reading> reading_;
  std::unique_lock<std::shared_mutex> changing_;
};

VexaRec* FindVexa(State& s, std::string_view name);
// The vexa when the account owns it; NotFound or Forbidden otherwise.
Result<VexaRec*> OwnedVexa(State& s, std::string_view name, const std::string& account);
// The vexa when the account owns it or was granted access by apply.
Result<VexaRec*> VisibleVexa(State& s, std::string_view name, const std::string& account);
Result<ReleaseRec*> FindRelease(VexaRec& v, std::string_view verstr);
const RegionRec* FindRegion(const State& s, std::string_view name);
const FlavorRec* FindFlavor(const State& s, std::string_view name);

}  // namespace morva::zarnlocal
