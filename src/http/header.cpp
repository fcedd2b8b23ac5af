#include "http/header.h"

#include "base/go_text.h"

namespace morva::http {
namespace {

bool IsTokenByte(unsigned char c) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kSpecials.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsToken(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!IsTokenByte(c)) return false;
  }
  return true;
}

}  // namespace

std::string Header::CanonicalKey(std::string_view key) {
  for (unsigned char c : key) {
    if (!IsTokenByte(c)) return std::string(key);
  }
  std::string out(key);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

void Header::Set(std::string_view key, std::string value) {
  entries_[CanonicalKey(key)] = {std::move(value)};
}

void Header::Add(std::string_view key, std::string value) {
  entries_[CanonicalKey(key)].push_back(std::move(value));
}

void Header::Del(std::string_view key) {
  entries_.erase(CanonicalKey(key));
}

std::string Header::Get(std::string_view key) const {
  const auto& values = Values(key);
  return values.empty() ? std::string() : values.front();
}

const std::vector<std::string>& Header::Values(std::string_view key) const {
  static const std::vector<std::string> kNone;
  auto it = entries_.find(CanonicalKey(key));
  return it == entries_.end() ? kNone : it->second;
}

bool Header::Has(std::string_view key) const {
  return entries_.find(CanonicalKey(key)) != entries_.end();
}

Error CheckFields(const Header& header) {
  for (const auto& [name, values] : header.entries()) {
    if (!IsToken(name)) return NewError("invalid header field name " + Quote(name));
    for (const std::string& value : values) {
      if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        return NewError("invalid header field value for " + Quote(name));
      }
    }
  }
  return {};
}

}  // namespace morva::http
