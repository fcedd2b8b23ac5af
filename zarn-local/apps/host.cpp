#include "apps/host.h"

#include <algorithm>

namespace morva::apps {

namespace {

constexpr std::string_view kSuffix = ".localhost";
constexpr size_t kMaxVexaName = 63;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithFold(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

// 1 to 65535, as a URL writes it: digits only.
bool ValidPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

// What the controller lets a vexa be called: letters, digits, "-", "_"
// and ".", starting with a letter or digit.
bool ValidVexaName(std::string_view name) {
  auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  };
  return !name.empty() && name.size() <= kMaxVexaName &&
         std::all_of(name.begin(), name.end(), allowed) && name.front() != '-' &&
         name.front() != '.' && name.front() != '_';
}

}  // namespace

std::optional<std::string_view> VexaOfHost(std::string_view host) {
  // A bracketed IPv6 literal holds colons of its own; it names no vexa anyway.
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) {
    if (!ValidPort(host.substr(colon + 1))) return std::nullopt;
    host = host.substr(0, colon);
  }
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (!EndsWithFold(host, kSuffix)) return std::nullopt;
  std::string_view vexa = host.substr(0, host.size() - kSuffix.size());
  // Each dot starts a label of the host name, and a label is never empty.
  if (!ValidVexaName(vexa) || vexa.back() == '.' || vexa.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  return vexa;
}

}  // namespace morva::apps
