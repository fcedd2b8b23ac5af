#include "api/query.h"

#include <algorithm>

#include "http/url.h"

namespace morva::api {

std::string EncodeQuery(Pairs pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    out += http::QueryEscape(key);
    out += '=';
    out += http::QueryEscape(value);
  }
  return out;
}

std::string JoinPath(std::string_view base, std::initializer_list<std::string_view> segments) {
  std::string out(base);
  for (std::string_view s : segments) {
    out += '/';
    out += http::PathSegmentEscape(s);
  }
  return out;
}

}  // namespace morva::api
