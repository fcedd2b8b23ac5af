// Declarative layouts for renderIdent. A Layout<T> is a sequence of pieces
// filled from one item of type T:
//
//   - literal text ("Releases:\n"); a tab in it ends a cell, a newline a row;
//   - Row(cells...): the cells separated by tabs, then a newline;
//   - a cell or a value source on its own (no tab or newline added);
//   - Each(list, Layout<E>{...}): the nested layout once per element of a
//     list, in order; an empty or absent list gives nothing;
//   - Each(list, "name", layout) and Named("name", layout): as above, and
//     the element (or the item) can be reached under that name from nested
//     layouts with Outer<E>("name", source).
//
// Value sources: a member pointer (&Image::Name), Field(&Release::HealthCk,
// &HealthCheck::Path) for a member of a member, a callable taking the item,
// `self` for the item itself, Outer<E>(...) for a named outer item.
// Cells: a literal, a source in its default text (render/value_text.h),
// DateTime(source) ("2006-01-02 15:04:05"), Json(source), and Cat(cells...)
// joining several parts in one cell ("app" ":" "1.0").
//
// Example, one table of the instance listing:
//
//   const Layout<VexaInstanceGroups> instancesLayout{
//       Each(&VexaInstanceGroups::Items, "g", Layout<VexasInstancesListRet>{
//           Row("ID", "Ctime", "Status", "Region", "Verstr"),
//           Each(&VexasInstancesListRet::Instances, Layout<VexasInstance>{
//               Row(&VexasInstance::ID, &VexasInstance::Ctime, &VexasInstance::Status,
//                   Outer<VexasInstancesListRet>("g", &VexasInstancesListRet::Region),
//                   Outer<VexasInstancesListRet>("g", &VexasInstancesListRet::Verstr))}),
//           "\n"})};
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "render/cells.h"
#include "render/column_writer.h"
#include "render/producer.h"
#include "render/render.h"

namespace morva::render {

template <class... Cells>
struct RowPiece {
  using kind = detail::rowKind;
  std::tuple<Cells...> cells;
};
template <class... Cells>
auto Row(Cells... cells) {
  return RowPiece<decltype(toCell(std::move(cells)))...>{{toCell(std::move(cells))...}};
}

template <class T>
class Layout;

template <class Src, class U>
struct EachPiece {
  using kind = detail::stepKind;
  Src src;
  std::string name;
  Layout<U> layout;

  template <class T>
  bool run(const T& item, Producer& out) const {
    return detail::withValue(src, item, out, [&](const auto& list) { return each(list, out); });
  }
  template <class L>
  bool each(const L& list, Producer& out) const {
    if constexpr (detail::nullable<L>) {
      return !list || each(*list, out);
    } else {
      for (const auto& element : list) {
        if (!layout.produceNamed(element, name, out)) return false;
      }
      return true;
    }
  }
};
template <class Src, class U>
EachPiece<Src, U> Each(Src src, Layout<U> layout) {
  return {std::move(src), {}, std::move(layout)};
}
template <class Src, class U>
EachPiece<Src, U> Each(Src src, std::string name, Layout<U> layout) {
  return {std::move(src), std::move(name), std::move(layout)};
}

template <class U>
struct NamedPiece {
  using kind = detail::stepKind;
  std::string name;
  Layout<U> layout;
  template <class T>
  bool run(const T& item, Producer& out) const {
    return layout.produceNamed(item, name, out);
  }
};
template <class U>
NamedPiece<U> Named(std::string name, Layout<U> layout) {
  return {std::move(name), std::move(layout)};
}

template <class T>
class Layout {
 public:
  template <class... Pieces>
  requires(!(std::is_same_v<std::remove_cvref_t<Pieces>, Layout> || ...))
      Layout(Pieces... pieces) {  // NOLINT: implicit so that layouts nest in braces
    (add(std::move(pieces)), ...);
  }

  // Produces the layout for item. With trimEdges, white space at the start
  // of the first and the end of the last literal is left out.
  bool produce(const T& item, Producer& out, bool trimEdges = false) const {
    for (size_t i = 0; i < elements_.size(); ++i) {
      const Element& e = elements_[i];
      if (e.step) {
        if (!e.step(item, out)) return false;
        continue;
      }
      std::string_view text = e.literal;
      if (trimEdges && i == 0) text = trimLeadingSpace(text);
      if (trimEdges && i + 1 == elements_.size()) text = trimTrailingSpace(text);
      out.write(text);
    }
    return true;
  }
  // Produces the layout with item bound to name (when name is not empty).
  bool produceNamed(const T& item, std::string_view name, Producer& out) const {
    if (name.empty()) return produce(item, out);
    out.bind(name, &item, typeid(T));
    const bool ok = produce(item, out);
    out.unbind();
    return ok;
  }

 private:
  struct Element {
    std::string literal;
    std::function<bool(const T&, Producer&)> step;  // empty for a literal
  };

  template <class P>
  void add(P piece) {
    if constexpr (detail::isKind<P, detail::rowKind>) {
      std::apply(
          [&](auto&... cells) {
            size_t i = 0;
            ((i++ > 0 ? addLiteral("\t") : void(), addCell(std::move(cells))), ...);
          },
          piece.cells);
      addLiteral("\n");
    } else if constexpr (detail::isKind<P, detail::stepKind>) {
      elements_.push_back(
          {{}, [s = std::move(piece)](const T& item, Producer& out) { return s.run(item, out); }});
    } else {
      addCell(toCell(std::move(piece)));
    }
  }
  template <class C>
  void addCell(C cell) {
    if constexpr (std::is_same_v<C, Lit>) {
      addLiteral(cell.text);
    } else {
      elements_.push_back(
          {{}, [c = std::move(cell)](const T& item, Producer& out) { return c.write(item, out); }});
    }
  }
  void addLiteral(std::string_view text) {
    if (!elements_.empty() && !elements_.back().step) {
      elements_.back().literal += text;
    } else {
      elements_.push_back({std::string(text), {}});
    }
  }

  std::vector<Element> elements_;
};

// Fills layout from data and streams the aligned text into sink; the text
// ends with exactly one newline. A value the layout cannot produce (an
// absent link of a path, an unknown outer name) ends the output there,
// keeping what came before. No line is held: a text with columns is
// produced twice, once to measure them and once to write it (see
// ColumnWriter), so memory stays that of a line however large data is.
template <class T>
void renderIdentTo(const Layout<T>& layout, const T& data, Sink sink) {
  ColumnWriter writer(std::move(sink), ColumnWriter::TwoPasses{});
  for (bool again = false;; again = true) {
    Producer out(writer);
    layout.produce(data, out, true);
    out.finish();
    if (again || !writer.Replay()) return;
  }
}

// The same, as one text.
template <class T>
std::string renderIdent(const Layout<T>& layout, const T& data) {
  std::string text;
  ColumnWriter writer(text);
  Producer out(writer);
  layout.produce(data, out, true);
  out.finish();
  return text;
}

}  // namespace morva::render
