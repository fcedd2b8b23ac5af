#include "errors/value.h"

#include "base/go_text.h"

namespace morva::errors {
namespace {

struct textOf {
  std::string operator()(std::nullptr_t) const { return "<nil>"; }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(double n) const { return FormatFloatV(n); }
  std::string operator()(const std::string& s) const { return s; }
  std::string operator()(const Value::List& list) const {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ' ';
      out += list[i].Text();
    }
    return out + "]";
  }
  std::string operator()(const Value::Map& map) const {
    return FormatMapV(map, [](const Value& v) { return v.Text(); });
  }
};

}  // namespace

std::string Value::Text() const {
  return std::visit(textOf{}, data_);
}

}  // namespace morva::errors
