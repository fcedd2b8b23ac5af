// Versions of the Docker Engine API ("1.41"), which every request path
// names ("/v1.41/images/json").
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace morva::docker {

struct APIVersion {
  int major = 0;
  int minor = 0;

  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads the defaulted comparison
  auto operator<=>(const APIVersion&) const = default;
  std::string String() const { return std::to_string(major) + "." + std::to_string(minor); }
};

// "1.41" or "v1.41": two whole decimal numbers joined by a dot; nothing
// else is a version.
std::optional<APIVersion> ParseAPIVersion(std::string_view text);

// The versions this client sends every request it makes in the form the
// daemon takes at that version.
inline constexpr APIVersion kOldestAPIVersion{1, 20};
inline constexpr APIVersion kNewestAPIVersion{1, 52};

// The first version whose image listing takes the "reference" filter
// (older ones name the image in the "filter" parameter, which 1.41
// removed).
inline constexpr APIVersion kReferenceFilterVersion{1, 25};

}  // namespace morva::docker
