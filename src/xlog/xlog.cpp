#include "xlog/xlog.h"

namespace morva::xlog {
namespace {

constexpr std::string_view kReqIdHeader = "X-Reqid";
constexpr std::string_view kLogHeader = "X-Log";
constexpr std::string_view kTagHeader = "X-Tag";
constexpr std::string_view kUidHeader = "X-Uid";
constexpr size_t kMaxProfErrorBytes = 32;

// Its address is the context key: no other code can name it.
const char kLoggerKey = 0;

std::shared_ptr<http::Header> HeaderWithId(const std::string& id) {
  auto h = std::make_shared<http::Header>();
  h->Set(kReqIdHeader, id);
  return h;
}

}  // namespace

Logger::Logger(PrivateTag, std::shared_ptr<http::Header> h, std::string reqId,
               std::shared_ptr<Recorder> rec)
    : h_(std::move(h)), reqId_(std::move(reqId)), rec_(std::move(rec)) {}

LoggerPtr Logger::NewDummy() {
  std::string id = genReqId();
  auto h = HeaderWithId(id);
  return std::make_shared<Logger>(PrivateTag{}, std::move(h), std::move(id), DummyRecorder());
}

LoggerPtr Logger::New(std::shared_ptr<http::Header> responseHeader, http::Header& requestHeader,
                      std::shared_ptr<Recorder> requestRecorder) {
  std::string id = requestHeader.Get(kReqIdHeader);
  if (id.empty()) {
    id = genReqId();
    requestHeader.Set(kReqIdHeader, id);
  }
  responseHeader->Set(kReqIdHeader, id);
  if (!requestRecorder) requestRecorder = DummyRecorder();
  auto rec = requestRecorder->Tagged("reqid", id);
  return std::make_shared<Logger>(PrivateTag{}, std::move(responseHeader), std::move(id),
                                  std::move(rec));
}

LoggerPtr Logger::Spawn() const {
  return std::make_shared<Logger>(PrivateTag{}, HeaderWithId(reqId_), reqId_, rec_->Shadow());
}

std::vector<std::string> Logger::Xget() const {
  return h_->Values(kLogHeader);
}

void Logger::Xput(const std::vector<std::string>& logs) {
  for (const auto& entry : logs) h_->Add(kLogHeader, entry);
  for (const auto& entry : logs) rec_->Kv(kLogHeader, entry);
}

void Logger::AddLog(std::string entry) {
  rec_->Kv(kLogHeader, entry);
  h_->Add(kLogHeader, std::move(entry));
}

void Logger::AddTags(const std::vector<std::string>& texts, const std::string& together) {
  std::string value = h_->Get(kTagHeader);
  for (const auto& t : texts) {
    if (&t != &texts.front() || !value.empty()) value += ';';
    value += t;
  }
  h_->Set(kTagHeader, std::move(value));
  rec_->Tag(together);
}

void Logger::Xuid(uint32_t uid) {
  std::string text = std::to_string(uid);
  rec_->Kv(kUidHeader, text);
  h_->Add(kUidHeader, std::move(text));
}

void Logger::Xprof(std::string_view name, TimePoint start, const morva::Error& err) {
  Xprof2(name, std::chrono::system_clock::now() - start, err);
}

void Logger::Xprof2(std::string_view name, std::chrono::nanoseconds elapsed,
                    const morva::Error& err) {
  std::string entry(name);
  int64_t ms = elapsed.count() / 1000000;
  if (ms > 0) entry += ":" + std::to_string(ms);
  if (err) entry += "/" + err.Text().substr(0, kMaxProfErrorBytes);
  h_->Add(kLogHeader, std::move(entry));
  auto now = std::chrono::system_clock::now();
  rec_->Prof(name, now - std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed),
             now);
}

void Logger::Xtrack(std::string_view name, TimePoint start, const morva::Error* err) {
  Xprof(name, start, err != nullptr ? *err : morva::Error());
}

ContextPtr ContextWithLogger(const ContextPtr& ctx, LoggerPtr logger) {
  return Context::WithValue(ctx, &kLoggerKey, std::move(logger));
}

LoggerPtr FromContextSafe(const ContextPtr& ctx) {
  if (ctx) {
    if (auto value = ctx->Value(&kLoggerKey)) return std::static_pointer_cast<Logger>(value);
  }
  return Logger::NewDummy();
}

}  // namespace morva::xlog
