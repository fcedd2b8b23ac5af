#include "debug.h"

#include "persistence.h"
#include "record_json.h"

namespace morva::zarnlocal {

namespace {

Result<Reply> SeedLogsCall(Call& c, const Json& body) {
  std::string vexa, verstr, region;
  uint64_t count = 0;
  if (auto err = ReadString(body, "vexa", vexa)) return err;
  if (auto err = ReadString(body, "verstr", verstr)) return err;
  if (auto err = ReadString(body, "region", region)) return err;
  if (auto err = ReadU64(body, "count", count)) return err;
  if (vexa.empty() || verstr.empty()) return InvalidArgs("vexa and verstr are needed");
  if (auto err = SeedLogs(c, vexa, verstr, region, count)) return err;
  return Reply::Empty();
}

Result<Reply> AddImageCall(Call& c, const Json& body) {
  std::string name, tag = "latest";
  if (auto err = ReadString(body, "name", name)) return err;
  if (auto err = ReadString(body, "tag", tag)) return err;
  if (name.empty()) return InvalidArgs("name is needed");
  RegisterImage(c, name, tag);
  return Reply::Empty();
}

Result<Reply> Run(Service& svc, std::string_view method, std::string_view path,
                  std::string_view text) {
  auto lock = svc.store.Lock();
  if (method == "GET" && path == "/debug/state") {
    return Reply::OfText(200, "application/json", StateToText(svc.store.state()));
  }
  if (method != "POST" || (path != "/debug/logs" && path != "/debug/images")) {
    return NotFound("no such debug endpoint");
  }
  auto body = ParseObject(text);
  if (body.err) return body.err;
  std::string account = svc.keys.begin()->first;
  if (auto err = ReadString(body.value, "access_key", account)) return err;
  if (!svc.keys.count(account)) return InvalidArgs("unknown access key");
  Call c{svc, svc.store.state(), account, {}, {}, text};
  auto r = path == "/debug/logs" ? SeedLogsCall(c, body.value) : AddImageCall(c, body.value);
  if (r.err) return r.err;
  if (auto err = svc.store.Save()) return err;
  return r;
}

}  // namespace

Reply HandleDebug(Service& svc, std::string_view method, std::string_view path,
                  std::string_view body) {
  auto r = Run(svc, method, path, body);
  return r.err ? Reply::OfError(r.err) : std::move(r.value);
}

}  // namespace morva::zarnlocal
