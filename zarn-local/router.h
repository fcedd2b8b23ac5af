// Routing on the path as sent: the raw path is split at "/" first and each
// segment is decoded afterwards, so an escaped "/" inside a vexa name stays
// part of that name and never adds a segment.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "reply.h"

namespace morva::zarnlocal {

struct Call;
using Handler = std::function<Result<Reply>(Call&)>;

struct Route {
  std::string method;
  std::vector<std::string> pattern;  // literal segments, "*" for a parameter
  std::string name;                  // shown in the X-Log entry
  Handler handler;
  // Whether it may change the state, so that it takes the store alone:
  // every method but GET and HEAD, and the reads that change something.
  bool changes = true;
};

struct RouteMatch {
  const Route* route = nullptr;
  std::vector<std::string> params;  // decoded, in path order
};

class Router {
 public:
  // pattern like "/v1/vexas/*/apply".
  void Add(std::string method, std::string_view pattern, std::string name, Handler handler);
  // A GET that changes the state.
  void AddChanging(std::string_view pattern, std::string name, Handler handler);
  // NotFound for a path no route has, MethodNotAllowed for a known path
  // asked with another method. HEAD is served by the GET routes.
  Result<RouteMatch> Find(std::string_view method, std::string_view rawPath) const;

 private:
  std::vector<Route> routes_;
};

// Percent-decoding; a "%" not followed by two hex digits is refused.
// With plusIsSpace (form values) "+" stands for a blank.
Result<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

using Query = std::map<std::string, std::string>;
// A form-encoded query; the first value of a repeated key counts.
Result<Query> ParseQuery(std::string_view rawQuery);

// The query member as a whole decimal number from min to max; a missing or
// empty member leaves `out` unchanged, anything else (also a number out of
// range) is an InvalidArgs refusal. Callers give the range their arithmetic
// stays within.
morva::Error ReadQueryNumber(const Query& q, const std::string& key, int64_t& out, int64_t min,
                             int64_t max);

}  // namespace morva::zarnlocal
