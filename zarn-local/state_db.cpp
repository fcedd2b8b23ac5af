#include "state_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "persistence.h"
#include "state_json.h"

namespace morva::zarnlocal {

namespace {

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS vexas(name TEXT PRIMARY KEY, owner TEXT NOT NULL, doc TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS images(owner TEXT NOT NULL, name TEXT NOT NULL, tag TEXT NOT NULL,
                                  ctime INTEGER NOT NULL, PRIMARY KEY(owner, name, tag));
)";

// One prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::string_view text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, int64_t n) {
    sqlite3_bind_int64(stmt_, i, n);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  // Ready for new values.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::string Text(int column) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : "";
  }
  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string Dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A file of the older form starts with its JSON object.
bool IsJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char c = 0;
  while (in.get(c) && (c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
  }
  return in && c == '{';
}

// An empty file of the owner's only, made afresh (never through a link),
// that SQLite takes for a new database; its journal files take its mode.
morva::Error CreateEmpty(const std::string& path) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return NewError("create " + path + ": " + std::strerror(errno));
  ::close(fd);
  return {};
}

Result<sqlite3*> OpenDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return NewError(path + ": " + text);
  }
  // A writer that finds the database taken waits this long, then fails.
  sqlite3_busy_timeout(db, 200);
  return db;
}

}  // namespace

StateDb::~StateDb() {
  sqlite3_close(db_);
}

morva::Error StateDb::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
  std::string text = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return NewError(text);
}

// A failed rollback leaves nothing to do: the transaction ends with the
// connection's next one either way.
void StateDb::Rollback() {
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Result<std::unique_ptr<StateDb>> StateDb::Open(const std::string& path,
                                               std::optional<State>& loaded) {
  loaded.reset();
  if (IsJsonFile(path)) {
    auto old = LoadStateFile(path);
    if (old.err) return old.err;
    // Made whole under another name, then put in the old file's place.
    std::string tmp = TemporaryName(path);
    if (auto err = CreateEmpty(tmp)) return err;
    auto made = Open(tmp, loaded);
    if (made.err) return made.err;
    if (auto err = made.value->SaveAll(old.value)) return err;
    made.value.reset();
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
      return NewError("rename " + tmp + ": " + std::strerror(errno));
    }
  } else if (::access(path.c_str(), F_OK) != 0) {
    if (auto err = CreateEmpty(path)) return err;
  }
  auto db = OpenDatabase(path);
  if (db.err) return db.err;
  std::unique_ptr<StateDb> out(new StateDb(db.value));
  // WAL: readers never wait for the writer, and a commit is one append.
  // FULL: a commit is on the disk before the change is answered.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", kSchema}) {
    if (auto err = out->Exec(sql)) return NewError(path + ": " + err.Text());
  }
  Statement format(out->db_, "SELECT value FROM meta WHERE key = 'format'");
  if (format.Step() == SQLITE_ROW) {
    auto state = out->Read();
    if (state.err) return NewError(path + ": " + state.err.Text());
    loaded = std::move(state.value);
  }
  return out;
}

Result<State> StateDb::Read() {
  State s;
  try {
    Statement meta(db_, "SELECT key, value FROM meta");
    while (meta.Step() == SQLITE_ROW) {
      std::string key = meta.Text(0), value = meta.Text(1);
      if (key == "seq") s.seq = std::stoull(value);
      if (key == "clock") s.clock = std::stoll(value);
      if (key == "flavors") s.flavors = nlohmann::json::parse(value).get<std::vector<FlavorRec>>();
      if (key == "regions") s.regions = nlohmann::json::parse(value).get<std::vector<RegionRec>>();
    }
    Statement vexas(db_, "SELECT doc FROM vexas ORDER BY rowid");
    while (vexas.Step() == SQLITE_ROW) {
      s.vexas.push_back(nlohmann::json::parse(vexas.Text(0)).get<VexaRec>());
    }
  } catch (const std::exception& e) {
    return NewError(std::string("the state does not read: ") + e.what());
  }
  Statement images(db_, "SELECT owner, name, tag, ctime FROM images ORDER BY rowid");
  while (images.Step() == SQLITE_ROW) {
    s.images.push_back({images.Text(0), images.Text(1), images.Text(2), images.Int(3)});
  }
  return s;
}

morva::Error StateDb::Save(State& s) {
  morva::Error err = Write(s, false);
  if (!err) {
    s.touched.clear();
    s.imagesTouched = false;
  }
  return err;
}

morva::Error StateDb::SaveAll(const State& s) {
  return Write(s, true);
}

morva::Error StateDb::Write(const State& s, bool everything) {
  if (auto err = Exec("BEGIN IMMEDIATE")) return err;
  Statement meta(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
  std::vector<std::pair<const char*, std::string>> values = {
      {"format", "1"}, {"seq", std::to_string(s.seq)}, {"clock", std::to_string(s.clock)}};
  if (everything) {
    values.emplace_back("flavors", Dump(s.flavors));
    values.emplace_back("regions", Dump(s.regions));
  }
  bool ok = true;
  for (const auto& [key, value] : values) {
    ok = ok && meta.Bind(1, key).Bind(2, value).Step() == SQLITE_DONE;
    meta.Reset();
  }
  Statement upsert(db_,
                   "INSERT INTO vexas(name, owner, doc) VALUES(?, ?, ?) ON CONFLICT(name) "
                   "DO UPDATE SET owner = excluded.owner, doc = excluded.doc");
  Statement remove(db_, "DELETE FROM vexas WHERE name = ?");
  auto writeVexa = [&](const std::string& name) {
    auto it = std::find_if(s.vexas.begin(), s.vexas.end(),
                           [&](const VexaRec& v) { return v.name == name; });
    Statement& st = it == s.vexas.end() ? remove : upsert;
    st.Bind(1, name);
    if (it != s.vexas.end()) st.Bind(2, it->owner).Bind(3, Dump(*it));
    ok = ok && st.Step() == SQLITE_DONE;
    st.Reset();
  };
  if (everything) {
    ok = ok && !Exec("DELETE FROM vexas");
    for (const auto& v : s.vexas) writeVexa(v.name);
  } else {
    for (const auto& name : s.touched) writeVexa(name);
  }
  if (everything || s.imagesTouched) {
    ok = ok && !Exec("DELETE FROM images");
    Statement insert(db_, "INSERT INTO images(owner, name, tag, ctime) VALUES(?, ?, ?, ?)");
    for (const auto& i : s.images) {
      ok = ok && insert.Bind(1, i.owner).Bind(2, i.name).Bind(3, i.tag).Bind(4, i.ctime).Step() ==
                     SQLITE_DONE;
      insert.Reset();
    }
  }
  if (ok) {
    morva::Error err = Exec("COMMIT");
    if (err) Rollback();
    return err;
  }
  std::string text = sqlite3_errmsg(db_);
  Rollback();
  return NewError(text);
}

void StateDb::Revert(State& s) {
  Statement doc(db_, "SELECT doc FROM vexas WHERE name = ?");
  for (const auto& name : s.touched) {
    auto it = std::find_if(s.vexas.begin(), s.vexas.end(),
                           [&](const VexaRec& v) { return v.name == name; });
    if (doc.Bind(1, name).Step() == SQLITE_ROW) {
      auto kept = nlohmann::json::parse(doc.Text(0), nullptr, false);
      if (!kept.is_discarded()) {
        if (it == s.vexas.end()) it = s.vexas.insert(s.vexas.end(), VexaRec{});
        *it = kept.get<VexaRec>();
      }
    } else if (it != s.vexas.end()) {
      s.vexas.erase(it);
    }
    doc.Reset();
  }
  auto kept = Read();
  if (!kept.err) {
    s.seq = kept.value.seq;
    s.clock = kept.value.clock;
    if (s.imagesTouched) s.images = std::move(kept.value.images);
  }
  s.touched.clear();
  s.imagesTouched = false;
}

}  // namespace morva::zarnlocal
