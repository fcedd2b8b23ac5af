// The reason phrases of HTTP status codes.
#pragma once

#include <string_view>

namespace morva::http {

// The standard reason phrase of an HTTP status ("Not Found"); empty for a
// code that has none.
std::string_view StatusText(int code);

}  // namespace morva::http
