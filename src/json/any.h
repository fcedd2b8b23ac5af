// An arbitrary JSON value, kept where a record holds values of no fixed
// type (the sample pairs of a monitoring answer). Numbers are doubles.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"

namespace morva::json {

struct Any {
  // User-provided rather than defaulted: clang 14 would otherwise find the
  // type not default-constructible, judging it while the defaulted ==
  // below is checked and the member initialisers are not yet read.
  Any() {}  // NOLINT(modernize-use-equals-default)
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Any> elements;
  // Object members in document order; written sorted by key.
  std::vector<std::pair<std::string, Any>> members;

  bool operator==(const Any&) const = default;
};

}  // namespace morva::json
