#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/io.h"
#include "http/read_up_to.h"
#include "json/reader.h"
#include "rpc/client.h"

namespace morva::rpc {
namespace {

// A stated length is trusted for the answer's first room up to this
// bound. The log answer, held as long as its records view it, then comes
// in one piece of exactly its size up to 64 MiB (some 300,000 lines) and
// grows in pieces of up to this size past it; other answers are read in
// smaller pieces anyway. A peer that states more than it sends costs at
// most this much address space and no memory, since pages are taken only
// as text is written into them, and no system refuses a process 64 MiB of
// address space.
constexpr int64_t kTrustedLength = 64 << 20;
// The first room of an answer whose length is not stated.
constexpr size_t kUnstatedRoom = 64 << 10;

// What is read of an answer after the part the caller wanted, so that
// its connection can serve the next request. A peer that sends more (text
// after the answer's value, without end) is not waited for: the connection
// is closed instead.
constexpr size_t kDrainLimit = 4 << 10;

void DrainAndClose(http::Body& body) {
  char buf[16 << 10];
  for (size_t drained = 0; drained <= kDrainLimit;) {
    auto r = body.Read(buf, sizeof buf);
    if (r.err) break;
    drained += r.value;
  }
  // The answer has been taken; closing can only drop the connection.
  IgnoreError(body.Close());
}

// Decodes the first value of the answer as it arrives, the reading
// overlapping the transfer; what follows it is left to be drained.
Error DecodeAnswer(const Target& result, http::Body& body, int64_t length) {
  const size_t room =
      length > 0 ? static_cast<size_t>(std::min(length, kTrustedLength)) : kUnstatedRoom;
  return result.Decode(room, [&](char* to, size_t n) { return body.Read(to, n); });
}

Error ReadResult(const Target& result, http::Response& resp) {
  int status = resp.statusCode;
  if (status >= 200 && status <= 299) {
    if (!result.empty() && resp.contentLength != 0) {
      if (Error err = DecodeAnswer(result, *resp.body, resp.contentLength)) return err;
    }
    if (status == 200) return {};
  }
  return ResponseError(resp);
}

// An error answer is a name and a line or two: more of it than this is
// not read, and the answer is then no JSON the tool decodes.
constexpr size_t kErrorBodyLimit = 1 << 20;

}  // namespace

Error CallRet(const ContextPtr&, const Target& result, http::Response& resp) {
  Error err;
  try {
    err = ReadResult(result, resp);
  } catch (const std::bad_alloc&) {
    err = NewError("answer too large for memory");
  }
  DrainAndClose(*resp.body);
  return err;
}

Error ResponseError(http::Response& resp) {
  auto info = std::make_shared<ErrorInfo>();
  info->Details = resp.header.Values("X-Log");
  info->Reqid = resp.header.Get("X-Reqid");
  info->Code = resp.statusCode;
  if (resp.statusCode > 299 && resp.contentLength != 0 && resp.header.Has("Content-Type") &&
      resp.header.Get("Content-Type").find("application/json") != std::string::npos) {
    std::tie(info->Err, info->Desc) = parseError(*resp.body);
  }
  return Error(std::move(info));
}

std::pair<std::string, std::string> parseError(http::Body& body) {
  bool more = false;
  Result<std::string> text = http::ReadUpTo(body, kErrorBodyLimit, more);
  if (text.err) return {text.err.Text(), ""};
  // What follows is drained or dropped with the connection by the caller.
  if (more) return {std::move(*text), ""};
  // The last "error" and "desc" members count, as in a decoded map; a text
  // that is not a JSON object counts as a map without members.
  std::optional<std::string> name, desc;
  Error bad = json::Read(*text, [&](json::Value& v) -> Error {
    if (v.kind() != json::Kind::kObject) return json::SyntaxError("not an object");
    return v.ForEachMember([&](std::string_view key, json::Value& m) -> Error {
      if (key != "error" && key != "desc") return {};
      std::optional<std::string>& slot = key == "error" ? name : desc;
      slot.reset();
      if (m.kind() != json::Kind::kString) return {};
      std::string s;
      if (Error err = m.ReadString(s)) return err;
      slot = std::move(s);
      return {};
    });
  });
  if (bad || !name) return {std::move(*text), ""};
  return {std::move(*name), desc.value_or("")};
}

}  // namespace morva::rpc
