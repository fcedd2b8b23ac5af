#include "challenge.h"

namespace morva::zarnlocal {

namespace {

bool TokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool Token68Char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~+/").find(c) != std::string_view::npos;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The reader's place in the value; every step skips what it read.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : s_(text) {}
  bool Done() const { return at_ >= s_.size(); }
  char Peek() const { return Done() ? '\0' : s_[at_]; }
  void SkipBlanks() {
    while (!Done() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
  }
  // Blanks and the commas of empty list elements.
  void SkipSeparators() {
    while (!Done() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == ',')) ++at_;
  }
  std::string_view Token() {
    size_t start = at_;
    while (!Done() && TokenChar(s_[at_])) ++at_;
    return s_.substr(start, at_ - start);
  }
  // A token68 ends in '='s and then a blank, a comma or the end.
  bool Token68Ahead() const {
    size_t i = at_;
    while (i < s_.size() && Token68Char(s_[i])) ++i;
    if (i == at_) return false;
    while (i < s_.size() && s_[i] == '=') ++i;
    size_t end = i;
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t')) ++i;
    return (i >= s_.size() || s_[i] == ',') && end > at_;
  }
  std::string_view Token68() {
    size_t start = at_;
    while (!Done() && (Token68Char(s_[at_]) || s_[at_] == '=')) ++at_;
    return s_.substr(start, at_ - start);
  }
  // After name BWS: "=" BWS, or nothing read when none follows.
  bool Equals() {
    size_t save = at_;
    SkipBlanks();
    if (Peek() != '=') {
      at_ = save;
      return false;
    }
    ++at_;
    SkipBlanks();
    return true;
  }
  Result<std::string> Value() {
    if (Peek() != '"') {
      std::string_view t = Token();
      if (t.empty()) return NewError("a parameter without a value");
      return std::string(t);
    }
    ++at_;
    std::string out;
    while (!Done()) {
      char c = s_[at_++];
      if (c == '"') return out;
      if (c == '\\') {
        if (Done()) break;
        c = s_[at_++];
      }
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
        return NewError("a control byte in a quoted value");
      }
      out += c;
    }
    return NewError("a quoted value without its end");
  }
  size_t at() const { return at_; }
  void Rewind(size_t at) { at_ = at; }

 private:
  std::string_view s_;
  size_t at_ = 0;
};

// The parameters after a scheme, up to the next challenge's scheme.
morva::Error ReadParams(Cursor& in, Challenge& c) {
  while (true) {
    in.SkipSeparators();
    if (in.Done()) return {};
    size_t start = in.at();
    std::string_view name = in.Token();
    if (name.empty()) return NewError("unexpected byte in the challenges");
    if (!in.Equals()) {
      // A token alone begins the next challenge.
      in.Rewind(start);
      return {};
    }
    auto value = in.Value();
    if (value.err) return value.err;
    c.params[Lower(name)] = std::move(value.value);
    in.SkipBlanks();
    if (!in.Done() && in.Peek() != ',') return NewError("parameters are separated by commas");
  }
}

}  // namespace

Result<std::vector<Challenge>> ParseChallenges(std::string_view value) {
  std::vector<Challenge> out;
  Cursor in(value);
  while (true) {
    in.SkipSeparators();
    if (in.Done()) break;
    std::string_view scheme = in.Token();
    if (scheme.empty()) return NewError("a challenge without its scheme");
    Challenge c;
    c.scheme = Lower(scheme);
    bool blank = in.Peek() == ' ' || in.Peek() == '\t';
    in.SkipBlanks();
    if (blank && in.Token68Ahead()) {
      c.token68 = std::string(in.Token68());
    } else {
      if (!blank && !in.Done() && in.Peek() != ',') return NewError("a blank follows a scheme");
      if (auto err = ReadParams(in, c)) return err;
    }
    out.push_back(std::move(c));
  }
  if (out.empty()) return NewError("no challenge");
  return out;
}

}  // namespace morva::zarnlocal
