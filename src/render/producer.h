// Where a layout's text goes while it is produced: the column aligner, and
// the items that enclosing repetitions bound to names.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "json/writer.h"
#include "render/column_writer.h"
#include "render/value_text.h"

namespace morva::render {

class Producer {
 public:
  explicit Producer(ColumnWriter& writer) : writer_(writer) {}

  void write(std::string_view text) { writer_.Write(text); }
  template <class V>
  void writeValue(const V& value) {
    if constexpr (detail::textLike<V>) {
      write(std::string_view(value));
    } else {
      scratch_.clear();
      appendValue(scratch_, value);
      write(scratch_);
    }
  }
  // The writer of the layout's JSON cells, kept for the storage of its text.
  ::morva::json::Writer& jsonWriter() { return json_; }
  // Flushes the aligner and makes sure the output ends with a newline.
  void finish();

  void bind(std::string_view name, const void* item, const std::type_info& type) {
    scope_.push_back({name, item, &type});
  }
  void unbind() { scope_.pop_back(); }
  // The innermost item bound to name, when it is a U.
  template <class U>
  const U* find(std::string_view name) const {
    // NOLINTNEXTLINE(modernize-loop-convert): innermost first, without <ranges> here
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
      if (it->name == name)
        return *it->type == typeid(U) ? static_cast<const U*>(it->item) : nullptr;
    }
    return nullptr;
  }

 private:
  struct Binding {
    std::string_view name;
    const void* item;
    const std::type_info* type;
  };
  ColumnWriter& writer_;
  std::vector<Binding> scope_;
  std::string scratch_;
  ::morva::json::Writer json_;
};

}  // namespace morva::render
