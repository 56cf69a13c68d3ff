#include "kit/shell/scroll/scrollable.h"

#include "kit/base/scrollbar/scrollbar.h"
#include "kit/base/scrollbar/scrollbar_handle.h"
#include "zoda/app/context.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::scroll {

namespace {

using zoda::Length;
using zoda::style::Overflow;

zoda::ElementId part(const zoda::ElementId& area, const char* name) {
  return zoda::ElementId(area, zoda::SharedString::from_static(name));
}

}  // namespace

zoda::AnyElement Scrollable::render(zoda::Window& window, zoda::App& app) && {
  const bool vertical = axes_ != Axes::Horizontal, horizontal = axes_ != Axes::Vertical;
  // The position lives in the window's keyed state under the area's id; the view is redrawn when
  // it moves.
  zoda::ScrollHandle handle = window.read_keyed_state<zoda::ScrollHandle>(
      id_, app, [](zoda::Window&, zoda::Context<zoda::ScrollHandle>&) { return zoda::ScrollHandle(); },
      [](const zoda::ScrollHandle& kept) { return kept; });

  // The outer box takes the element's own sizes and its place in the parent's flex layout.
  zoda::StyleRefinement& own = element_.style();
  zoda::StyleRefinement outer;
  if (horizontal) outer.overflow.x = Overflow::Hidden;
  if (vertical) outer.overflow.y = Overflow::Hidden;
  outer.size = own.size;
  outer.min_size = own.min_size;
  outer.max_size = own.max_size;
  outer.flex_grow = own.flex_grow;
  outer.flex_shrink = own.flex_shrink;
  outer.flex_basis = own.flex_basis;
  outer.align_self = own.align_self;

  // The content is at least as large as the viewport along the scrolled axes and grows with
  // what it holds; everything else it declares stays on it.
  own.flex_grow = 0.0f;
  own.flex_shrink = 0.0f;
  own.flex_basis = Length::auto_();
  if (vertical) {
    own.size.height = Length::auto_();
    own.min_size.height = Length::fraction(1.0f);
  }
  if (horizontal) {
    own.size.width = Length::auto_();
    own.min_size.width = Length::fraction(1.0f);
  }
  zoda::element::Stateful<zoda::Div> content = std::move(element_).id(part(id_, "content"));

  zoda::Div viewport_box = zoda::div();
  zoda::StyleRefinement& v = viewport_box.style();
  v.size.width = Length::fraction(1.0f);
  v.size.height = Length::fraction(1.0f);
  v.display = zoda::style::Display::Flex;
  if (axes_ == Axes::Vertical) v.flex_direction = zoda::style::FlexDirection::Column;
  if (axes_ == Axes::Horizontal) v.flex_direction = zoda::style::FlexDirection::Row;
  if (horizontal) v.overflow.x = Overflow::Scroll;
  if (vertical) v.overflow.y = Overflow::Scroll;
  // A wheel turned along an axis the area does not scroll moves nothing.
  v.restrict_scroll_to_axis = true;
  auto viewport = std::move(viewport_box).id(part(id_, "area")).track_scroll(handle).child(std::move(content));

  zoda::Div root_box = zoda::div();
  root_box.style().size.width = Length::fraction(1.0f);
  root_box.style().size.height = Length::fraction(1.0f);
  root_box.style().refine(outer);
  root_box.style().position = zoda::style::Position::Relative;
  auto root = std::move(root_box).id(id_).child(std::move(viewport));

  auto layer = [&]() -> zoda::AnyElement {
    if (window.is_inspector_picking(app)) return zoda::element::into_any_element(zoda::div());
    zoda::Div box = zoda::div();
    box.style().position = zoda::style::Position::Absolute;
    const Length zero(zoda::px(0));
    box.style().inset = {zero, zero, zero, zero};
    using dedo_rive::scrollbar::ScrollbarAxis;
    dedo_rive::Scrollbar bar =
        dedo_rive::Scrollbar(dedo_rive::scrollbar::scrollbar_handle(handle))
            .id(part(id_, "scrollbar"))
            .axis(axes_ == Axes::Vertical ? ScrollbarAxis::Vertical
                                          : axes_ == Axes::Horizontal ? ScrollbarAxis::Horizontal : ScrollbarAxis::Both);
    dedo_rive::Scrollbar shown = mode_ ? dedo_rive::Scrollbar(std::move(bar).mode(*mode_)) : std::move(bar);
    return zoda::element::into_any_element(std::move(box).child(std::move(shown)));
  };
  return zoda::element::into_any_element(std::move(root).child(layer()));
}

}  // namespace rizi_vivuz::scroll
