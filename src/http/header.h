// HTTP header map: canonical names ("X-Kelvo-Date") to ordered values.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace morva::http {

class Header {
 public:
  using Map = std::map<std::string, std::vector<std::string>>;

  // First letter and every letter after a hyphen upper-case, others lower.
  // A name holding a space or other invalid byte is returned unchanged.
  static std::string CanonicalKey(std::string_view key);

  void Set(std::string_view key, std::string value);
  void Add(std::string_view key, std::string value);
  void Del(std::string_view key);
  // The first value, or empty.
  std::string Get(std::string_view key) const;
  // All values; empty when absent.
  const std::vector<std::string>& Values(std::string_view key) const;
  bool Has(std::string_view key) const;

  const Map& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  Map entries_;
};

// Why the fields cannot go out as they are, or none: a name that is not a
// token, or a value holding CR, LF or NUL. Such a value would end its field
// early and let the rest pass for fields of the sender's choosing, so a
// transport refuses the request before it writes anything.
Error CheckFields(const Header& header);

}  // namespace morva::http
