// Log search over the records of one release in one region: the records
// instances wrote and any generated blocks, merged in time order.
#include <algorithm>
#include <limits>

#include "service.h"
#include "wire.h"

namespace morva::zarnlocal {

namespace {

constexpr uint64_t kDefaultSize = 100;
constexpr uint64_t kMaxSize = 10'000'000;

struct Filter {
  int64_t from = std::numeric_limits<int64_t>::min();
  int64_t to = std::numeric_limits<int64_t>::max();
  std::string instanceId;
  std::string keyword;
  std::string type;  // empty for both streams
  uint64_t size = kDefaultSize;

  bool Keeps(int64_t ms, std::string_view inst, std::string_view type_,
             std::string_view message) const {
    return ms >= from && ms <= to && (type.empty() || type == type_) &&
           (instanceId.empty() || instanceId == inst) &&
           (keyword.empty() || message.find(keyword) != std::string_view::npos);
  }
};

Result<Filter> ReadFilter(Query& q) {
  Filter f;
  if (auto err = ReadQueryNumber(q, "from", f.from)) return err;
  if (auto err = ReadQueryNumber(q, "to", f.to)) return err;
  if (auto err = ReadQueryNumber(q, "size", f.size)) return err;
  if (!q["size"].empty()) {
    if (f.size < 1 || f.size > kMaxSize) {
      return InvalidArgs("size " + q["size"] + " is out of range 1 to " + std::to_string(kMaxSize));
    }
  }
  f.type = q["type"];
  if (f.type == "0") f.type.clear();
  if (!f.type.empty() && f.type != "stdout" && f.type != "stderr") {
    return InvalidArgs("type must be stdout, stderr or 0, got \"" + f.type + "\"");
  }
  f.instanceId = q["instance_id"];
  f.keyword = q["keyword"];
  return f;
}

bool Plain(unsigned char ch) {
  return ch >= 0x20 && ch != '"' && ch != '\\' && ch != '<' && ch != '>' && ch != '&';
}

// A JSON string; runs of plain bytes are copied whole, since a million
// records make this the hot loop.
void AppendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    size_t run = i;
    while (run < s.size() && Plain(static_cast<unsigned char>(s[run]))) ++run;
    out.append(s.data() + i, run - i);
    if (run == s.size()) break;
    auto ch = static_cast<unsigned char>(s[run]);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[ch >> 4];
        out += kHex[ch & 15];
    }
    i = run + 1;
  }
  out += '"';
}

class Writer {
 public:
  // `expected` records of about 160 bytes are room enough, mostly.
  Writer(int offset, uint64_t limit, uint64_t expected) : offset_(offset), limit_(limit) {
    out_.reserve(16 + std::min(limit, expected) * 160);
    out_ = "{\"records\":[";
  }
  bool Full() const { return written_ >= limit_; }
  void Add(std::string_view inst, std::string_view message, int64_t ms, std::string_view type) {
    if (written_++) out_ += ',';
    out_ += "{\"instance_id\":";
    AppendString(out_, inst);
    out_ += ",\"message\":";
    AppendString(out_, message);
    out_ += ",\"timestamp\":\"";
    AppendTime(ms);
    out_ += "\",\"type\":\"";
    out_ += type;
    out_ += "\"}";
  }
  std::string Finish() { return std::move(out_ += "]}"); }

 private:
  // Records come a millisecond apart: the text of the second is reused.
  void AppendTime(int64_t ms) {
    int64_t sec = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (sec != second_ || secondText_.empty()) {
      std::string full = FormatTimeMillis(sec * 1000, offset_);  // "...:ss.000Z"
      size_t dot = full.find('.', 10);
      secondText_ = full.substr(0, dot + 1);
      zoneText_ = full.substr(dot + 4);
      second_ = sec;
    }
    auto frac = static_cast<int>(ms - sec * 1000);
    char digits[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                      static_cast<char>('0' + frac % 10)};
    out_ += secondText_;
    out_.append(digits, 3);
    out_ += zoneText_;
  }

  int64_t second_ = 0;
  std::string secondText_;
  std::string zoneText_;
  int offset_;
  uint64_t limit_;
  uint64_t written_ = 0;
  std::string out_;
};

// Record i of a generated block, built into reusable buffers.
struct BulkCursor {
  const LogBulk* bulk;
  uint64_t i = 0;
  std::string message;
  bool Done() const { return i >= bulk->count; }
  int64_t Ms() const { return bulk->startMs + static_cast<int64_t>(i); }
  std::string_view Instance() const {
    return bulk->instanceIds.empty()
               ? std::string_view("seed")
               : std::string_view(bulk->instanceIds[i % bulk->instanceIds.size()]);
  }
  std::string_view Type() const { return i % 10 == 9 ? "stderr" : "stdout"; }
  std::string_view Message() {
    message = "seeded record ";
    message += std::to_string(i);
    message += ": the quick brown fox jumps over the lazy dog";
    return message;
  }
};

Result<Reply> SearchLogs(Call& c) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  auto r = FindRelease(*v.value, c.params[1]);
  if (r.err) return r.err;
  const std::string& region = c.params[2];
  if (!FindRegion(c.state, region)) return NotFound("region " + region + " is not found");
  auto f = ReadFilter(c.query);
  if (f.err) return f.err;

  std::vector<BulkCursor> bulks;
  uint64_t candidates = v.value->logs.size();
  for (const auto& b : v.value->bulkLogs) {
    if (b.verstr != r.value->verstr || b.region != region) continue;
    bulks.push_back({&b, 0, {}});
    candidates += b.count;
  }
  Writer w(c.store().utcOffsetMinutes(), f.value.size, candidates);
  // Records of instances are written in time order; generated blocks are
  // merged in, earliest first.
  const auto& logs = v.value->logs;
  size_t li = 0;
  while (!w.Full()) {
    while (li < logs.size() && (logs[li].verstr != r.value->verstr || logs[li].region != region))
      ++li;
    BulkCursor* next = nullptr;
    for (auto& b : bulks) {
      if (!b.Done() && (!next || b.Ms() < next->Ms())) next = &b;
    }
    if (next && (li >= logs.size() || next->Ms() < logs[li].ms)) {
      std::string_view msg = next->Message();
      if (f.value.Keeps(next->Ms(), next->Instance(), next->Type(), msg)) {
        w.Add(next->Instance(), msg, next->Ms(), next->Type());
      }
      ++next->i;
    } else if (li < logs.size()) {
      const LogRec& l = logs[li++];
      if (f.value.Keeps(l.ms, l.instanceId, l.type, l.message))
        w.Add(l.instanceId, l.message, l.ms, l.type);
    } else {
      break;
    }
  }
  return Reply::OfText(200, "application/json", w.Finish());
}

}  // namespace

morva::Error SeedLogs(Call& c, const std::string& vexa, const std::string& verstr,
                      const std::string& region, uint64_t count) {
  VexaRec* v = FindVexa(c.state, vexa);
  if (!v) {
    VexaRec fresh;
    fresh.name = vexa;
    fresh.owner = c.account;
    fresh.mode = "PRIVATE";
    fresh.desc = "generated logs";
    fresh.ctime = c.store().Now();
    c.state.vexas.push_back(std::move(fresh));
    v = &c.state.vexas.back();
  }
  if (FindRelease(*v, verstr).err) {
    std::string flavor = c.state.flavors.empty() ? "" : c.state.flavors.front().name;
    ReleaseRec rel;
    rel.verstr = verstr;
    rel.image = vexa + ":1.0";
    rel.flavor = flavor;
    rel.network = "bridge";
    rel.ctime = c.store().Now();
    v->releases.push_back(std::move(rel));
  }
  if (!FindRegion(c.state, region)) return InvalidArgs("unknown region \"" + region + "\"");
  LogBulk b{verstr, region, {}, count, c.store().Now() / 1'000'000};
  for (const auto& i : v->instances) {
    if (i.verstr == verstr && i.region == region) b.instanceIds.push_back(i.id);
  }
  v->bulkLogs.push_back(std::move(b));
  return {};
}

void AddLogRoutes(Router& r) {
  r.Add("GET", "/v1/vexas/*/releases/*/regions/*/logs/search", "logs.search", SearchLogs);
}

}  // namespace morva::zarnlocal
