// Lists and maps that a record views instead of owning, for records of
// listings that hold a great many: their elements are kept as runs of
// plain bytes in the store of the record decoded (see KeepsTexts), beside
// the texts they view, so that the record is plain bytes itself and a list
// of a million of them moves a block at a time as it grows.
//
//   std::span<const T>  a JSON list of T
//   ViewMap<V>          a JSON object of V, its entries in byte order of
//                       their keys
//
// Each reads and writes as std::vector<T> and std::map<std::string, V> do:
// null empties them, a repeated key keeps its last value, and a map read
// into again keeps the entries it had.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/codec.h"

namespace morva::json {

// The items, kept in the store of the record that v is decoded into.
template <class T>
Result<std::span<const T>> KeepRun(Value& v, const std::vector<T>& items) {
  static_assert(std::is_trivially_copyable_v<T>, "a run is kept as bytes");
  Result<const void*> at = v.KeepRun(items.data(), items.size() * sizeof(T), alignof(T));
  if (at.err) return at.err;
  return std::span<const T>(static_cast<const T*>(*at), items.size());
}

template <class T>
struct Codec<std::span<const T>> {
  static void Encode(Writer& w, std::span<const T> v) {
    w.BeginArray();
    for (const T& e : v) Codec<T>::Encode(w, e);
    w.EndArray();
  }
  static bool IsEmpty(std::span<const T> v) { return v.empty(); }
  static Error Decode(Value& v, std::span<const T>& out, const Path* path) {
    out = {};
    if (v.IsNull()) return {};
    if (v.kind() != Kind::kArray) return TypeError(v, "list", path);
    std::vector<T> items;
    Error err = v.ForEachElement(
        [&](Value& e) -> Error { return Codec<T>::Decode(e, items.emplace_back(), path); });
    if (err) return err;
    Result<std::span<const T>> kept = KeepRun(v, items);
    if (!kept.err) out = *kept;
    return kept.err;
  }
};

template <class V>
struct ViewMap {
  using key_type = std::string_view;
  using mapped_type = V;
  struct Entry {
    std::string_view key;
    V value;
  };
  std::span<const Entry> entries;  // sorted by key, each key once

  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }
  size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
};

template <class V>
struct Codec<ViewMap<V>> {
  using Entry = typename ViewMap<V>::Entry;

  static void Encode(Writer& w, const ViewMap<V>& v) {
    w.BeginObject();
    for (const Entry& e : v) {
      w.Key(e.key);
      Codec<V>::Encode(w, e.value);
    }
    w.EndObject();
  }
  static bool IsEmpty(const ViewMap<V>& v) { return v.empty(); }
  static Error Decode(Value& v, ViewMap<V>& out, const Path* path) {
    if (v.IsNull()) {
      out = {};
      return {};
    }
    if (v.kind() != Kind::kObject) return TypeError(v, "map", path);
    std::vector<Entry> entries(out.begin(), out.end());
    Error err = v.ForEachMember([&](std::string_view key, Value& e) -> Error {
      // The key is valid only until its value has been read.
      Result<const void*> at = e.KeepRun(key.data(), key.size(), 1);
      if (at.err) return at.err;
      Entry& entry = entries.emplace_back();
      entry.key = std::string_view(static_cast<const char*>(*at), key.size());
      return Codec<V>::Decode(e, entry.value, path);
    });
    if (err) return err;
    Result<std::span<const Entry>> kept = KeepRun(v, SortedByKey(entries));
    if (!kept.err) out.entries = *kept;
    return kept.err;
  }

 private:
  // Of the entries of one key, the one read last stays.
  static const std::vector<Entry>& SortedByKey(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) continue;
      entries[kept++] = entries[i];
    }
    entries.resize(kept);
    return entries;
  }
};

}  // namespace morva::json
