#include "cli/parser.h"

#include <cstddef>

#include "base/go_text.h"

namespace morva::cli {
namespace {

class Parser {
 public:
  Parser(const FlagList& flags, const std::vector<std::string>& args)
      : flags_(flags), args_(args) {}

  Result<std::vector<std::string>> Run() {
    while (next_ < args_.size()) {
      const std::string& arg = args_[next_++];
      Error err;
      if (arg == "--") {
        positional_.insert(positional_.end(), args_.begin() + static_cast<std::ptrdiff_t>(next_),
                           args_.end());
        break;
      } else if (arg.size() < 2 || arg[0] != '-') {
        positional_.push_back(arg);
      } else if (arg[1] == '-') {
        err = parseLong(arg);
      } else {
        err = parseShorthands(arg);
      }
      if (err) return err;
    }
    return std::move(positional_);
  }

 private:
  Error parseLong(const std::string& arg) {
    std::string_view body = std::string_view(arg).substr(2);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      return NewError("bad flag syntax: " + arg);
    }
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    Flag* flag = flags_.Lookup(name);
    if (!flag) return NewError("unknown flag: --" + std::string(name));
    if (eq != std::string_view::npos) return set(*flag, body.substr(eq + 1));
    if (flag->IsBool()) return set(*flag, "true");
    if (next_ >= args_.size()) return NewError("flag needs an argument: " + arg);
    return set(*flag, args_[next_++]);
  }

  Error parseShorthands(const std::string& arg) {
    std::string_view rest = std::string_view(arg).substr(1);
    while (!rest.empty()) {
      char c = rest[0];
      rest.remove_prefix(1);
      Flag* flag = flags_.LookupShorthand(c);
      if (!flag) return NewError(shorthandMessage("unknown shorthand flag", c, arg));
      if (!rest.empty() && rest[0] == '=') return set(*flag, rest.substr(1));
      if (flag->IsBool()) {
        if (Error err = set(*flag, "true")) return err;
        continue;
      }
      if (!rest.empty()) return set(*flag, rest);
      if (next_ >= args_.size()) {
        return NewError(shorthandMessage("flag needs an argument", c, arg));
      }
      return set(*flag, args_[next_++]);
    }
    return {};
  }

  static std::string shorthandMessage(const char* what, char c, const std::string& arg) {
    return std::string(what) + ": '" + c + "' in " + arg;
  }

  static Error set(Flag& flag, std::string_view value) {
    Error err = flag.Set(value);
    if (!err) return {};
    return NewError("invalid argument " + Quote(value) + " for " + Quote(flag.DisplayName()) +
                    " flag: " + err.Text());
  }

  const FlagList& flags_;
  const std::vector<std::string>& args_;
  size_t next_ = 0;
  std::vector<std::string> positional_;
};

// Whether arg names a flag that takes the next argument as its value.
bool takesNextValue(const FlagList& flags, const std::string& arg) {
  if (arg.find('=') != std::string::npos) return false;
  if (arg.size() > 2 && arg[1] == '-') {
    const Flag* flag = flags.Lookup(std::string_view(arg).substr(2));
    return !flag || !flag->IsBool();
  }
  if (arg.size() == 2) {
    const Flag* flag = flags.LookupShorthand(arg[1]);
    return !flag || !flag->IsBool();
  }
  return false;
}

}  // namespace

Result<std::vector<std::string>> ParseArgs(const FlagList& flags,
                                           const std::vector<std::string>& args) {
  return Parser(flags, args).Run();
}

std::vector<size_t> CommandWords(const FlagList& flags, const std::vector<std::string>& args) {
  std::vector<size_t> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg.empty()) continue;
    if (arg[0] != '-') {
      words.push_back(i);
    } else if (takesNextValue(flags, arg)) {
      ++i;
    }
  }
  return words;
}

}  // namespace morva::cli
