// Log search over the records of one release in one region: the records
// instances wrote (on the docker and swarm runtimes, what their processes
// wrote, asked of the runtime) and any generated blocks, merged in time
// order.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "json_string.h"
#include "record_json.h"
#include "service.h"

namespace morva::zarnlocal {

namespace {

constexpr int64_t kDefaultSize = 100;
constexpr int64_t kMaxSize = 10'000'000;
// Generated records of one vexa: a search that keeps none of them still
// reads them all, in about a second at this count.
constexpr uint64_t kMaxGenerated = 100'000'000;

struct Filter {
  int64_t from = std::numeric_limits<int64_t>::min();
  int64_t to = std::numeric_limits<int64_t>::max();
  std::string instanceId;
  std::string keyword;
  std::string type;  // empty for both streams
  int64_t size = kDefaultSize;

  bool Keeps(int64_t ms, std::string_view inst, std::string_view type_,
             std::string_view message) const {
    return ms >= from && ms <= to && (type.empty() || type == type_) &&
           (instanceId.empty() || instanceId == inst) &&
           (keyword.empty() || message.find(keyword) != std::string_view::npos);
  }
};

Result<Filter> ReadFilter(Query& q) {
  Filter f;
  // Times are only compared; the size bounds the answer's room.
  if (auto err = ReadQueryNumber(q, "from", f.from, INT64_MIN, INT64_MAX)) return err;
  if (auto err = ReadQueryNumber(q, "to", f.to, INT64_MIN, INT64_MAX)) return err;
  if (auto err = ReadQueryNumber(q, "size", f.size, 1, kMaxSize)) return err;
  f.type = q["type"];
  if (f.type == "0") f.type.clear();
  if (!f.type.empty() && f.type != "stdout" && f.type != "stderr") {
    return InvalidArgs("type must be stdout, stderr or 0, got \"" + f.type + "\"");
  }
  f.instanceId = q["instance_id"];
  f.keyword = q["keyword"];
  return f;
}

char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// The size of the pieces an answer is sent in, and the most records one
// piece reads (about a millisecond's work).
constexpr size_t kPiece = 256 << 10;
constexpr size_t kRecordsPerPiece = 32 << 10;

// Whether a text may hold bytes that a JSON string escapes.
enum class Escapes { kMaybe, kNone };

// The answer is written straight into a buffer, a piece at a time: each
// record gets room for its longest form first, then its parts are put one
// after another.
class Writer {
 public:
  Writer(int offset, uint64_t limit) : offset_(offset), limit_(limit), out_(2 * kPiece) {}
  bool Full() const { return written_ >= limit_; }
  // A new piece; the one before is no longer needed.
  void Clear() { out_.Clear(); }
  size_t size() const { return out_.size(); }
  std::string_view piece() const { return std::string_view(out_); }
  void Append(std::string_view text) { out_.Commit(Put(out_.Room(text.size()), text)); }
  void Add(std::string_view inst, std::string_view message, Escapes escapes, int64_t ms,
           std::string_view type) {
    static constexpr std::string_view kOpen = "{\"instance_id\":", kMessage = ",\"message\":",
                                      kTimestamp = R"(,"timestamp":")", kType = R"(","type":")",
                                      kClose = "\"}";
    // A comma and the names.
    static constexpr size_t kFixed =
        1 + kOpen.size() + kMessage.size() + kTimestamp.size() + kType.size() + kClose.size();
    SetTime(ms);
    char* p = out_.Room(kFixed + MaxJsonStringSize(inst.size()) +
                        MaxJsonStringSize(message.size()) + time_.size() + type.size());
    if (written_++) *p++ = ',';
    p = Put(p, kOpen);
    p = PutJsonString(p, inst);
    p = Put(p, kMessage);
    if (escapes == Escapes::kNone) {
      *p++ = '"';
      p = Put(p, message);
      *p++ = '"';
    } else {
      p = PutJsonString(p, message);
    }
    p = Put(p, kTimestamp);
    p = Put(p, time_);
    p = Put(p, kType);
    p = Put(p, type);
    out_.Commit(Put(p, kClose));
  }

 private:
  // Records come a millisecond apart: the text of a second is made once,
  // and only its milliseconds are written for each record.
  void SetTime(int64_t ms) {
    if (time_.empty() || ms < secondMs_ || ms - secondMs_ >= 1000) {
      int64_t sec = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
      secondMs_ = sec * 1000;
      time_ = FormatTimeMillis(secondMs_, offset_);  // "...:ss.000Z"
      millis_ = time_.find('.', 10) + 1;
    }
    auto frac = static_cast<unsigned>(ms - secondMs_);
    time_[millis_] = static_cast<char>('0' + frac / 100);
    time_[millis_ + 1] = static_cast<char>('0' + frac / 10 % 10);
    time_[millis_ + 2] = static_cast<char>('0' + frac % 10);
  }

  int64_t secondMs_ = 0;
  std::string time_;
  size_t millis_ = 0;
  int offset_;
  uint64_t limit_;
  uint64_t written_ = 0;
  TextBuffer out_;
};

// Record i of a generated block. Its message is kept and only its number
// changes, counted up in place.
class BulkCursor {
 public:
  explicit BulkCursor(const LogBulk& bulk) : bulk_(&bulk) {
    kHead.copy(message_, kHead.size());
    message_[kHead.size()] = '0';
    kTail.copy(message_ + kHead.size() + digits_, kTail.size());
  }
  bool Done() const { return i_ >= bulk_->count; }
  void Next() {
    ++i_;
    char* number = message_ + kHead.size();
    size_t at = digits_;
    while (at > 0 && number[at - 1] == '9') number[--at] = '0';
    if (at > 0) {
      ++number[at - 1];
      return;
    }
    // From 9...9 to 10...0: one digit more, and the tail moves.
    number[0] = '1';
    number[digits_++] = '0';
    kTail.copy(number + digits_, kTail.size());
  }
  int64_t Ms() const { return bulk_->startMs + static_cast<int64_t>(i_); }
  std::string_view Instance() const {
    return bulk_->instanceIds.empty()
               ? std::string_view("seed")
               : std::string_view(bulk_->instanceIds[i_ % bulk_->instanceIds.size()]);
  }
  std::string_view Type() const { return i_ % 10 == 9 ? "stderr" : "stdout"; }
  std::string_view Message() const { return {message_, kHead.size() + digits_ + kTail.size()}; }
  // Digits between two plain texts: the scan for escapes is skipped.
  static constexpr Escapes kMessageEscapes = Escapes::kNone;

 private:
  static constexpr std::string_view kHead = "seeded record ";
  static constexpr std::string_view kTail = ": the quick brown fox jumps over the lazy dog";
  static_assert(IsJsonPlain(kHead) && IsJsonPlain(kTail), "messages are written without escapes");

  const LogBulk* bulk_;
  uint64_t i_ = 0;
  size_t digits_ = 1;
  char message_[kHead.size() + 20 + kTail.size()];
};

// The answer of one search, written as it is sent: the records it reads
// are copied when the search begins (the generated ones as the parameters
// of their blocks), so that later changes never reach an answer under way.
class LogStream final : public httpd::BodySource {
 public:
  LogStream(const Filter& f, int offset, std::vector<LogRec> logs, std::vector<LogBulk> bulks)
      : filter_(f),
        logs_(std::move(logs)),
        bulks_(std::move(bulks)),
        writer_(offset, static_cast<uint64_t>(f.size)) {
    cursors_.reserve(bulks_.size());
    for (const auto& b : bulks_) cursors_.emplace_back(b);
  }

  std::string_view Next() override {
    if (done_) return {};
    writer_.Clear();
    if (!opened_) writer_.Append("{\"records\":[");
    opened_ = true;
    // Each piece reads a bounded number of records, so that a search whose
    // filter keeps few of many never holds the server for long; a piece
    // that kept none is a blank, which JSON allows between records.
    for (size_t read = 0; writer_.size() < kPiece; ++read) {
      if (read == kRecordsPerPiece) {
        if (writer_.size() == 0) writer_.Append(" ");
        break;
      }
      if (!Step()) {
        writer_.Append("]}");
        done_ = true;
        break;
      }
    }
    return writer_.piece();
  }

 private:
  // Records of instances are written in time order; generated blocks are
  // merged in, earliest first. False once none is left or the answer is full.
  bool Step() {
    if (writer_.Full()) return false;
    BulkCursor* next = nullptr;
    for (auto& b : cursors_) {
      if (!b.Done() && (!next || b.Ms() < next->Ms())) next = &b;
    }
    if (next && (li_ >= logs_.size() || next->Ms() < logs_[li_].ms)) {
      int64_t ms = next->Ms();
      std::string_view inst = next->Instance(), type = next->Type(), msg = next->Message();
      if (filter_.Keeps(ms, inst, type, msg))
        writer_.Add(inst, msg, BulkCursor::kMessageEscapes, ms, type);
      next->Next();
      return true;
    }
    if (li_ >= logs_.size()) return false;
    const LogRec& l = logs_[li_++];
    if (filter_.Keeps(l.ms, l.instanceId, l.type, l.message))
      writer_.Add(l.instanceId, l.message, Escapes::kMaybe, l.ms, l.type);
    return true;
  }

  Filter filter_;
  std::vector<LogRec> logs_;
  std::vector<LogBulk> bulks_;
  std::vector<BulkCursor> cursors_;
  size_t li_ = 0;
  Writer writer_;
  bool opened_ = false, done_ = false;
};

// What the placement's instances wrote within the filter's times, as
// records in time order.
Result<std::vector<LogRec>> RuntimeLogs(Supervisor& runner, const runtime::Placement& where,
                                        const Filter& f) {
  int64_t from = std::max<int64_t>(f.from, 0);
  int64_t to = f.to == std::numeric_limits<int64_t>::max() ? 0 : std::max<int64_t>(f.to, 1);
  auto lines = runner.Output(where, from, to);
  if (lines.err) return BadGateway("the instances' output: " + lines.err.Text());
  std::vector<LogRec> out;
  out.reserve(lines.value.size());
  for (auto& l : lines.value) {
    auto t = ParseTime(l.time);
    out.push_back({where.release, where.region, std::move(l.instanceId), std::move(l.text),
                   std::move(l.stream), t.err ? 0 : t.value / 1'000'000});
  }
  return out;
}

Result<Reply> SearchLogs(Call& c) {
  auto v = VisibleVexa(c.state, c.params[0], c.account);
  if (v.err) return v.err;
  auto r = FindRelease(*v.value, c.params[1]);
  if (r.err) return r.err;
  const std::string& region = c.params[2];
  if (!FindRegion(c.state, region)) return NotFound("region " + region + " is not found");
  auto f = ReadFilter(c.query);
  if (f.err) return f.err;
  auto ofRelease = [&](const auto& rec) {
    return rec.verstr == r.value->verstr && rec.region == region;
  };
  std::vector<LogRec> logs;
  if (Supervisor* runner = c.svc.supervisor.get()) {
    auto written = RuntimeLogs(*runner, {v.value->name, r.value->verstr, region}, f.value);
    if (written.err) return written.err;
    logs = std::move(written.value);
  } else {
    std::copy_if(v.value->logs.begin(), v.value->logs.end(), std::back_inserter(logs), ofRelease);
  }
  std::vector<LogBulk> bulks;
  std::copy_if(v.value->bulkLogs.begin(), v.value->bulkLogs.end(), std::back_inserter(bulks),
               ofRelease);
  return Reply::OfStream("application/json",
                         std::make_shared<LogStream>(f.value, c.store().utcOffsetMinutes(),
                                                     std::move(logs), std::move(bulks)));
}

}  // namespace

morva::Error SeedLogs(Call& c, const std::string& vexa, const std::string& verstr,
                      const std::string& region, uint64_t count) {
  if (count > kMaxGenerated) {
    return InvalidArgs("count " + std::to_string(count) + " is out of range 0 to " +
                       std::to_string(kMaxGenerated));
  }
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
  uint64_t generated = count;
  for (const auto& b : v->bulkLogs) generated += b.count;
  if (generated > kMaxGenerated) {
    return InvalidArgs("vexa " + vexa + " would hold more than " + std::to_string(kMaxGenerated) +
                       " generated records");
  }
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
