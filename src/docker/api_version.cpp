#include "docker/api_version.h"

#include <charconv>

namespace morva::docker {
namespace {

// Digits only (no sign), at most 9 of them, so that the value fits an int.
std::optional<int> number(std::string_view text) {
  if (text.empty() || text.size() > 9 || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<APIVersion> ParseAPIVersion(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto major = number(text.substr(0, dot));
  auto minor = number(text.substr(dot + 1));
  if (!major || !minor) return std::nullopt;
  return APIVersion{*major, *minor};
}

}  // namespace morva::docker
