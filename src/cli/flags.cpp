#include "cli/flags.h"

#include <charconv>

#include "base/go_text.h"

namespace morva::cli {
namespace {

Error syntaxError(std::string_view text) {
  return NewError("parsing " + Quote(text) + ": invalid syntax");
}

Result<bool> parseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return syntaxError(text);
}

// Decimal only: a leading minus sign or any other character is a syntax
// error, so a negative count can never wrap around to a large one.
Result<uint32_t> parseUint32(std::string_view text) {
  if (text.empty()) return syntaxError(text);
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return syntaxError(text);
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > UINT32_MAX) {
    return NewError("parsing " + Quote(text) + ": value out of range");
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::string_view Flag::TypeName() const {
  if (std::holds_alternative<std::string*>(target)) return "string";
  if (std::holds_alternative<uint32_t*>(target)) return "uint";
  return "";
}

std::string Flag::DisplayName() const {
  std::string out;
  if (shorthand) {
    out += '-';
    out += shorthand;
    out += ", ";
  }
  return out + "--" + name;
}

bool Flag::DefaultIsZero() const {
  if (IsBool()) return defValue == "false";
  if (std::holds_alternative<uint32_t*>(target)) return defValue == "0";
  return defValue.empty();
}

Error Flag::Set(std::string_view text) {
  if (auto* b = std::get_if<bool*>(&target)) {
    auto parsed = parseBool(text);
    if (parsed.err) return parsed.err;
    **b = parsed.value;
  } else if (auto* u = std::get_if<uint32_t*>(&target)) {
    auto parsed = parseUint32(text);
    if (parsed.err) return parsed.err;
    **u = parsed.value;
  } else {
    *std::get<std::string*>(target) = std::string(text);
  }
  changed = true;
  return {};
}

Flag& FlagSet::Bool(bool* target, std::string name, char shorthand, bool value, std::string usage) {
  *target = value;
  return add({std::move(name), shorthand, std::move(usage), target, value ? "true" : "false"});
}

Flag& FlagSet::String(std::string* target, std::string name, char shorthand, std::string value,
                      std::string usage) {
  *target = value;
  return add({std::move(name), shorthand, std::move(usage), target, std::move(value)});
}

Flag& FlagSet::Uint32(uint32_t* target, std::string name, char shorthand, uint32_t value,
                      std::string usage) {
  *target = value;
  return add({std::move(name), shorthand, std::move(usage), target, std::to_string(value)});
}

Flag& FlagSet::add(Flag flag) {
  flags_.push_back(std::make_unique<Flag>(std::move(flag)));
  return *flags_.back();
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::LookupShorthand(char shorthand) const {
  for (const auto& f : flags_) {
    if (f->shorthand && f->shorthand == shorthand) return f.get();
  }
  return nullptr;
}

bool FlagSet::Changed(std::string_view name) const {
  const Flag* f = Lookup(name);
  return f && f->changed;
}

void FlagList::Add(const FlagSet& set) {
  for (const auto& f : set.flags()) flags_.push_back(f.get());
}

Flag* FlagList::Lookup(std::string_view name) const {
  for (Flag* f : flags_) {
    if (f->name == name) return f;
  }
  return nullptr;
}

Flag* FlagList::LookupShorthand(char shorthand) const {
  for (Flag* f : flags_) {
    if (f->shorthand && f->shorthand == shorthand) return f;
  }
  return nullptr;
}

}  // namespace morva::cli
