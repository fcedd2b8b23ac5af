// The json transformation of the layouts: a value's compact JSON text, as
// the controller records are written on the wire.
#pragma once

#include <string>

#include "json/codec.h"

namespace morva::render {

// Compact JSON of value; an absent map, list or reference (the JSON
// literal null) and a value that cannot be encoded give the empty text.
template <class T>
std::string json(const T& value) {
  std::string text = ::morva::json::Marshal(value);
  if (text == "null") text.clear();
  return text;
}

}  // namespace morva::render
