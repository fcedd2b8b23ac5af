// URL pieces of the controller API.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morva::api {

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// key=value pairs joined by "&", keys in ascending byte order, both sides
// form-escaped; an empty value is still sent ("keyword=").
std::string EncodeQuery(Pairs pairs);

// base, then each segment after a "/", escaped so that it stays one path
// segment: a name holding "/", "?", "#" or "%" cannot reshape the URL.
std::string JoinPath(std::string_view base, std::initializer_list<std::string_view> segments);

}  // namespace morva::api
