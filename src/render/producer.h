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
  // A value's text with its control characters escaped (EscapeControls),
  // since it comes from a peer: a cell never moves the cursor, clears the
  // screen or ends its row. Its escaped width is what aligns it.
  template <class V>
  void writeValue(const V& value) {
    writeShown(valueText(value));
  }
  // The same as it is, for the text that is output of its own (messages of
  // an application).
  template <class V>
  void writeRaw(const V& value) {
    write(valueText(value));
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
  template <class V>
  std::string_view valueText(const V& value) {
    if constexpr (detail::textLike<V>) {
      return std::string_view(value);
    } else {
      scratch_.clear();
      appendValue(scratch_, value);
      return scratch_;
    }
  }
  void writeShown(std::string_view text);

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
