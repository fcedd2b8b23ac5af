#include <algorithm>

#include "base/io.h"
#include "json/reader.h"
#include "rpc/client.h"

namespace morva::rpc {
namespace {

constexpr size_t kFirstRead = 16 << 10;

// Reads the rest of body into out, keeping json::kPadding bytes of spare
// capacity so the JSON reader can parse the buffer in place. A stated
// length sizes the buffer once, which matters for very large answers.
Error ReadBody(http::Body& body, int64_t length, std::string& out) {
  size_t want = length > 0 ? static_cast<size_t>(length) : kFirstRead;
  out.reserve(want + json::kPadding);
  for (;;) {
    if (out.size() == want) want *= 2;
    if (out.capacity() < want + json::kPadding) out.reserve(want + json::kPadding);
    size_t have = out.size();
    out.resize(want);
    auto r = body.Read(out.data() + have, want - have);
    out.resize(have + r.value);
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

Error ReadResult(const Target& result, http::Response& resp) {
  int status = resp.statusCode;
  if (status >= 200 && status <= 299) {
    if (!result.empty() && resp.contentLength != 0) {
      std::string buf;
      if (Error err = ReadBody(*resp.body, resp.contentLength, buf)) return err;
      // Like a stream decoder, an answer without any value ends too early.
      if (IsBlank(buf)) return ErrEOF;
      if (Error err = result.Decode(buf)) return err;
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
  std::string text;
  if (Error err = ReadBody(body, http::kUnknownLength, text)) return {err.Text(), ""};
  // The last "error" and "desc" members count, as in a decoded map; a text
  // that is not a JSON object counts as a map without members.
  std::optional<std::string> name, desc;
  Error bad = json::ReadPadded(text, [&](json::Value& v) -> Error {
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
  if (bad || !name) return {std::move(text), ""};
  return {std::move(*name), desc.value_or("")};
}

}  // namespace morva::rpc
