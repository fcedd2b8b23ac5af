#include "http/url.h"

#include <cctype>

namespace morva::http {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~';
}

// Bytes a path keeps as they are besides the unreserved ones: the
// separators that carry no special meaning inside a path.
bool IsPathSafe(unsigned char c) {
  return IsUnreserved(c) ||
         std::string_view("$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether a path as written can be sent as it is: it holds only the bytes
// a path keeps, a few more that RFC 3986 allows there, and escapes. A
// path written with raw blanks or bytes above 0x7f is escaped afresh.
bool IsSendablePath(std::string_view raw) {
  for (unsigned char c : raw) {
    if (c != '%' && !IsPathSafe(c) &&
        std::string_view("!'()*").find(static_cast<char>(c)) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 15];
}

template <class Keep>
std::string Escape(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

Error ParseError(std::string_view text, std::string_view why) {
  return NewError("parse \"" + std::string(text) + "\": " + std::string(why));
}

// Resolves percent-escapes; a "%" not followed by two hex digits fails.
Result<std::string> Unescape(std::string_view text, std::string_view whole) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    int hi = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      return ParseError(whole, "invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool IsSchemeByte(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return !first &&
         (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

bool IsHostByte(unsigned char c) {
  return IsUnreserved(c) ||
         std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// host, or host:port, or [v6]:port; the port may be empty ("h:").
Error CheckHost(std::string_view host, std::string_view whole) {
  std::string_view name = host;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return ParseError(whole, "missing ']' in host");
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') {
      return ParseError(whole, "invalid host \"" + std::string(host) + "\"");
    }
    port = rest.empty() ? rest : rest.substr(1);
    name = {};
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
  }
  for (unsigned char c : name) {
    if (!IsHostByte(c)) return ParseError(whole, "invalid host \"" + std::string(host) + "\"");
  }
  if (!AllDigits(port)) return ParseError(whole, "invalid port \"" + std::string(port) + "\"");
  return {};
}

}  // namespace

Result<Url> Url::Parse(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return ParseError(text, "invalid control character in URL");
  }
  std::string_view rest = text;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);

  Url u;
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return ParseError(text, "missing protocol scheme");
  }
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeByte(rest[i], i == 0)) return ParseError(text, "invalid scheme");
  }
  for (size_t i = 0; i < colon; ++i) {
    u.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(rest[i])));
  }
  rest.remove_prefix(colon + 1);
  if (rest.substr(0, 2) != "//") return ParseError(text, "not an absolute URL with a host part");
  rest.remove_prefix(2);

  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view rawPath = slash == std::string_view::npos ? "" : rest.substr(slash);
  if (authority.find('@') != std::string_view::npos) {
    return ParseError(text, "user information in URL is not supported");
  }
  if (Error err = CheckHost(authority, text)) return err;
  u.host = std::string(authority);

  auto path = Unescape(rawPath, text);
  if (path.err) return path.err;
  u.path = std::move(*path);
  if (u.path != rawPath) u.rawPath = std::string(rawPath);
  return u;
}

std::string Url::EscapedPath() const {
  // A path changed after parsing makes the written form stale.
  if (!rawPath.empty() && IsSendablePath(rawPath)) {
    auto decoded = Unescape(rawPath, rawPath);
    if (!decoded.err && *decoded == path) return rawPath;
  }
  return Escape(path, IsPathSafe);
}

std::string Url::String() const {
  std::string out = scheme + "://" + host + EscapedPath();
  if (!rawQuery.empty()) out += "?" + rawQuery;
  return out;
}

std::pair<std::string, std::string> SplitHostPort(std::string_view hostport) {
  std::string_view host = hostport, port;
  size_t colon = hostport.rfind(':');
  size_t bracket = hostport.rfind(']');
  bool bracketed =
      !hostport.empty() && hostport.front() == '[' && bracket != std::string_view::npos;
  if (colon != std::string_view::npos &&
      (bracketed ? colon > bracket : colon == hostport.find(':'))) {
    host = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
  }
  if (bracketed && host.size() >= 2 && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {std::string(host), std::string(port)};
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == ' ') {
      out += '+';
    } else if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string PathSegmentEscape(std::string_view text) {
  return Escape(text, IsUnreserved);
}

}  // namespace morva::http
