// Argument records whose members travel as query parameters. Such a record
// lists its members once in QueryFields(), keyed by their parameter names;
// QueryPairs gives the (key, value) pairs in that order for the encoder.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/codec.h"

namespace morva::api {

template <class T>
concept QueryRecord = requires {
  T::QueryFields();
};

// The pairs refer to the record's texts and live as long as it does.
template <QueryRecord T>
std::vector<std::pair<std::string_view, std::string_view>> QueryPairs(const T& args) {
  return std::apply(
      [&](const auto&... m) {
        return std::vector<std::pair<std::string_view, std::string_view>>{
            {m.name, std::string_view(args.*(m.ptr))}...};
      },
      T::QueryFields());
}

}  // namespace morva::api
