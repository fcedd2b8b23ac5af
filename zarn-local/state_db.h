// The state kept in an SQLite database (WAL mode), one transaction per
// change. Tables:
//   meta(key, value)          "seq" and "clock" (decimal), "flavors" and
//                             "regions" (JSON lists), "format" ("1")
//   vexas(name, owner, doc)   one row per vexa, doc the vexa as JSON (its
//                             releases, deploys, instances, logs, rules);
//                             rows in the order the vexas were made
//   images(owner, name, tag, ctime)  the images listed per account
// A change writes meta and the rows of the vexas the request looked up,
// and the images when it changed them; nothing of the rest is rewritten.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model.h"
#include "reply.h"

struct sqlite3;

namespace morva::zarnlocal {

class StateDb {
 public:
  // Opens the database at path, made when missing; a file of the older
  // form, the whole state as one JSON document, is imported first and
  // replaced. `loaded` is the state it holds, none for a new database.
  static Result<std::unique_ptr<StateDb>> Open(const std::string& path,
                                               std::optional<State>& loaded);
  ~StateDb();
  StateDb(const StateDb&) = delete;
  StateDb& operator=(const StateDb&) = delete;

  // The change of one request, in one transaction; the marks of what it
  // touched are cleared.
  morva::Error Save(State& s);
  // Every row, as a new database's first content.
  morva::Error SaveAll(const State& s);
  // After a Save that failed: what the request touched, read back as the
  // database holds it.
  void Revert(State& s);

 private:
  explicit StateDb(sqlite3* db) : db_(db) {}
  morva::Error Exec(const char* sql);
  void Rollback();
  morva::Error Write(const State& s, bool everything);
  Result<State> Read();

  sqlite3* db_;
};

}  // namespace morva::zarnlocal
