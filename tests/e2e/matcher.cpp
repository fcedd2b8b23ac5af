#include "matcher.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace morva::e2e {
namespace {

constexpr std::string_view kTime = "${TIME}";
constexpr std::string_view kAny = "${ANY}";
constexpr std::string_view kStampShape = "dddd/dd/dd dd:dd:dd";

bool isStamp(std::string_view text) {
  if (text.size() < kStampShape.size()) return false;
  for (size_t i = 0; i < kStampShape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kStampShape[i] == 'd' ? !digit : text[i] != kStampShape[i]) return false;
  }
  return true;
}

// "${name}", as a case file writes a variable.
std::string placeholder(std::string_view name) {
  std::string out = "${";
  out += name;
  out += '}';
  return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) return std::string(text);
  for (size_t at; (at = text.find(from)) != std::string_view::npos;) {
    out += text.substr(0, at);
    out += to;
    text.remove_prefix(at + from.size());
  }
  out += text;
  return out;
}

bool isWindowsPath(std::string_view path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

bool isFolder(std::string_view value) {
  return value.starts_with('/') || isWindowsPath(value);
}

// folder joined with a relative path written with "/".
std::string join(std::string_view folder, std::string_view relative) {
  char sep = isWindowsPath(folder) ? '\\' : '/';
  std::string out = std::string(folder) + sep;
  for (char c : relative) out += c == '/' ? sep : c;
  return out;
}

// Every ${name:relative} in text replaced by folder joined with relative.
std::string expandPaths(std::string_view text, const std::string& name, std::string_view folder) {
  std::string open = "${" + name + ":", out;
  for (size_t at; (at = text.find(open)) != std::string_view::npos;) {
    size_t close = text.find('}', at);
    if (close == std::string_view::npos) break;
    out += text.substr(0, at);
    out += join(folder, text.substr(at + open.size(), close - at - open.size()));
    text.remove_prefix(close + 1);
  }
  out += text;
  return out;
}

bool isPathChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
         c == '/';
}

// Every folder in text, and every path under it, replaced by its
// placeholder.
std::string templatizePaths(std::string_view text, const std::string& name,
                            std::string_view folder) {
  std::string out;
  for (size_t at; (at = text.find(folder)) != std::string_view::npos;) {
    out += text.substr(0, at);
    text.remove_prefix(at + folder.size());
    size_t end = 0;
    if (text.starts_with('/')) {
      while (end < text.size() && isPathChar(text[end])) ++end;
      while (end > 1 && (text[end - 1] == '.' || text[end - 1] == '/')) --end;
    }
    if (end > 1) {
      out += "${" + name + ":" + std::string(text.substr(1, end - 1)) + "}";
    } else {
      out += "${" + name + "}";
      end = 0;
    }
    text.remove_prefix(end);
  }
  out += text;
  return out;
}

}  // namespace

std::string Expand(std::string_view text, const Vars& vars) {
  std::string out(text);
  for (const auto& [name, value] : vars) {
    out = expandPaths(replaceAll(out, placeholder(name), value), name, value);
  }
  return out;
}

bool Matches(std::string_view want, std::string_view actual) {
  if (want.starts_with(kTime)) {
    return isStamp(actual) && Matches(want.substr(kTime.size()), actual.substr(kStampShape.size()));
  }
  if (want.starts_with(kAny)) {
    std::string_view rest = want.substr(kAny.size());
    size_t lineEnd = std::min(actual.find('\n'), actual.size());
    for (size_t take = 0; take <= lineEnd; ++take) {
      if (Matches(rest, actual.substr(take))) return true;
    }
    return false;
  }
  size_t literal = std::min(want.find("${"), want.size());
  if (literal == 0) literal = 2;  // a "${" that is no placeholder
  literal = std::min(literal, want.size());
  if (actual.substr(0, literal) != want.substr(0, literal)) return false;
  if (literal == want.size()) return actual.size() == literal;
  return Matches(want.substr(literal), actual.substr(literal));
}

std::string Templatize(std::string_view actual, const Vars& vars) {
  Vars longestFirst = vars;
  std::stable_sort(longestFirst.begin(), longestFirst.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  std::string out(actual);
  std::set<std::string> done;
  for (const auto& [name, value] : longestFirst) {
    if (value.empty() || !done.insert(value).second) continue;
    out = isFolder(value) ? templatizePaths(out, name, value)
                          : replaceAll(out, value, placeholder(name));
  }
  std::string stamped;
  for (size_t start = 0; start < out.size();) {
    size_t end = std::min(out.find('\n', start), out.size() - 1) + 1;
    std::string_view line = std::string_view(out).substr(start, end - start);
    if (isStamp(line)) {
      stamped += std::string(kTime) + std::string(line.substr(kStampShape.size()));
    } else {
      stamped += line;
    }
    start = end;
  }
  return stamped;
}

}  // namespace morva::e2e
