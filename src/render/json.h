// The json transformation of the layouts: a value's compact JSON text, as
// the controller records are written on the wire.
#pragma once

#include <string>
#include <string_view>

#include "json/codec.h"
#include "json/writer.h"

namespace morva::render {

// Compact JSON of value, written by w, whose text it views until w's next
// use; an absent map, list or reference (the JSON literal null) gives the
// empty text. Reusing one writer spares a fresh text per value.
template <class T>
std::string_view json(::morva::json::Writer& w, const T& value) {
  w.Clear();
  ::morva::json::Codec<T>::Encode(w, value);
  const std::string_view text = w.str();
  return text == "null" ? std::string_view() : text;
}

// The same as a text of its own.
template <class T>
std::string json(const T& value) {
  ::morva::json::Writer w;
  return std::string(json(w, value));
}

}  // namespace morva::render
