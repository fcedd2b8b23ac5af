#include <algorithm>
#include <cstring>
#include <memory>

#include "base/io.h"
#include "json/document.h"
#include "json/reader.h"
#include "rpc/client.h"

namespace morva::rpc {
namespace {

constexpr size_t kFirstRead = 16 << 10;

// Reads the rest of body into out, where the JSON reader parses it in
// place. A stated length sizes the buffer once: a large answer is then
// neither copied while it grows nor zero-filled before it arrives. Only a
// body longer than it said, or one of unknown length, grows.
Error ReadBody(http::Body& body, int64_t length, json::Document& out) {
  out.Reserve(length > 0 ? static_cast<size_t>(length) : kFirstRead);
  for (;;) {
    Result<size_t> r;
    if (out.size() < out.capacity()) {
      r = body.Read(out.data() + out.size(), out.capacity() - out.size());
      out.SetSize(out.size() + r.value);
    } else {
      // Full: the end of the body is most likely next.
      char probe[512];
      r = body.Read(probe, sizeof probe);
      if (r.value > 0) {
        out.Reserve(out.capacity() * 2 + r.value);
        std::memcpy(out.data() + out.size(), probe, r.value);
        out.SetSize(out.size() + r.value);
      }
    }
    if (r.err.Is(ErrEOF)) return {};
    if (r.err) return r.err;
  }
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

void DrainAndClose(http::Body& body) {
  char buf[16 << 10];
  for (;;) {
    auto r = body.Read(buf, sizeof buf);
    if (r.err) break;
  }
  body.Close();
}

// Decodes the answer as it arrives when its length is stated: the buffer
// is then sized once and never moves, so the reading overlaps the
// transfer. An answer of unknown length is read whole first.
Error DecodeAnswer(const Target& result, http::Body& body, int64_t length) {
  auto answer = std::make_shared<json::Document>();
  Error readErr;
  auto refill = [&](char* to, size_t room) -> Result<size_t> {
    Result<size_t> r = body.Read(to, room);
    if (r.err && !r.err.Is(ErrEOF)) readErr = r.err;
    return r;
  };
  auto nothingMore = [](char*, size_t) { return Result<size_t>(0, ErrEOF); };
  Error err;
  if (length > 0) {
    answer->Reserve(static_cast<size_t>(length));
    err = result.Decode(answer, refill);
  } else if (!(readErr = ReadBody(body, length, *answer))) {
    err = result.Decode(answer, nothingMore);
  }
  if (readErr) return readErr;
  // Like a stream decoder, an answer without any value ends too early.
  if (err && IsBlank(answer->text())) return ErrEOF;
  return err;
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

}  // namespace

Error CallRet(const ContextPtr&, const Target& result, http::Response& resp) {
  Error err = ReadResult(result, resp);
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
  json::Document text;
  if (Error err = ReadBody(body, http::kUnknownLength, text)) return {err.Text(), ""};
  // The last "error" and "desc" members count, as in a decoded map; a text
  // that is not a JSON object counts as a map without members.
  std::optional<std::string> name, desc;
  Error bad = json::ReadDocument(text, nullptr, [&](json::Value& v) -> Error {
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
  if (bad || !name) return {std::string(text.text()), ""};
  return {std::move(*name), desc.value_or("")};
}

}  // namespace morva::rpc
