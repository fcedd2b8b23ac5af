// Command-line flags: a long name, an optional one-letter shorthand, a
// typed target the parser writes into, and the help text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "cli/completion.h"

namespace morva::cli {

struct Flag {
  std::string name;
  char shorthand = 0;  // 0 when the flag has none
  std::string usage;
  std::variant<bool*, std::string*, uint32_t*> target;
  std::string defValue;     // the default, as text
  bool hidden = false;      // accepted, never listed in help
  bool offered = false;     // hidden, yet offered by shell completion
  bool changed = false;     // set on the command line
  Completion completion{};  // what a shell offers for the value

  bool IsBool() const { return std::holds_alternative<bool*>(target); }
  // The value's type as help shows it: "" for booleans, "string", "uint".
  std::string_view TypeName() const;
  // "-e, --expect", or "--expect" without a shorthand.
  std::string DisplayName() const;
  // Whether the default is the type's zero value (and so not shown).
  bool DefaultIsZero() const;

  // Parses text as the flag's type and stores it. The error tells why the
  // text does not parse ("parsing \"-1\": invalid syntax").
  Error Set(std::string_view text);
};

class FlagSet {
 public:
  // Each defines a flag, stores its default in *target and returns it so
  // that the caller can mark it hidden.
  Flag& Bool(bool* target, std::string name, char shorthand, bool value, std::string usage);
  Flag& String(std::string* target, std::string name, char shorthand, std::string value,
               std::string usage);
  Flag& Uint32(uint32_t* target, std::string name, char shorthand, uint32_t value,
               std::string usage);

  Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(char shorthand) const;
  bool Changed(std::string_view name) const;

  const std::vector<std::unique_ptr<Flag>>& flags() const { return flags_; }

 private:
  Flag& add(Flag flag);
  std::vector<std::unique_ptr<Flag>> flags_;
};

// The flags one command accepts: its own, then those its ancestors share.
class FlagList {
 public:
  void Add(const FlagSet& set);
  void Add(Flag* flag) { flags_.push_back(flag); }
  Flag* Lookup(std::string_view name) const;
  Flag* LookupShorthand(char shorthand) const;
  const std::vector<Flag*>& flags() const { return flags_; }

 private:
  std::vector<Flag*> flags_;
};

}  // namespace morva::cli
