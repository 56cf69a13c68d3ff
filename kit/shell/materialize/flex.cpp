/*
 * Turns a container node into an element by one of two paths. A plain node gets hover style, base
 * style and children and returns at once. Any other node becomes a stateful div with an id, then
 * gains focus, listeners, key context, actions and state styles, and receives its children last,
 * either through `finish` or inside a scroll area. Size observation wraps whichever element comes
 * out.
 */
#include "kit/shell/materialize/flex.h"

#include "kit/shell/materialize/components/dock.h"
#include "kit/shell/materialize/components/scrollbar.h"
#include "kit/shell/materialize/components/tooltip.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/size_observer.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/scroll/scrollable.h"

namespace rizi_vivuz::materialize {

zoda::ElementId element_id(const Behavior& b, uint32_t node) {
  // A script's own id wins. Without one, node 7 is known as "rizi-vivuz" number 7, so that
  // identity lasts only while the node keeps its index.
  if (b.id) return zoda::ElementId(*b.id);
  return zoda::ElementId::named_integer(zoda::SharedString::from_static("rizi-vivuz"), node);
}

zoda::AnyElement flex_element(const RenderContext& cx, zoda::Div&& container, NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  const StateStyles& states = parts.resolved.states;
  const zoda::StyleRefinement& base = parts.resolved.base;

  if (parts.resolved.plain) return finish(with_hover(std::move(container), states), base, std::move(parts.children));

  std::optional<zoda::FocusHandle> focus = resolve_focus(cx.drawing, b.track_focus, "div", "track_focus");
  const zoda::ElementId id = element_id(b, cx.node);
  zoda::element::Stateful<zoda::Div> element =
      with_zoda_focus(with_hover(std::move(container), states).id(id), b, std::move(focus));
  // The listeners are stored in the element, so they hold the runtime weakly and do not keep it
  // alive.
  const WeakRuntime weak = cx.runtime().downgrade();

  register_key_handlers(element, b, weak);
  // Probes come before the node's own children, which are appended last.
  if (reads_bounds(b)) {
    BoundsCell cell = zoda::make_rc<std::optional<Bounds>>();
    element.children_list().emplace_back(bounds_probe(cell));
    register_pointer_handlers(element, b, weak, cell);
  }
  if (auto context = key_context_of(b)) element.interactivity().key_context = std::move(*context);
  register_actions(element, b, weak);
  element = components::dock::with_commands(std::move(element), b, cx);

  zoda::Interactivity& record = element.interactivity();
  if (b.role) record.role = *b.role;
  if (b.aria_selected) record.aria_mut().selected = *b.aria_selected;
  if (b.aria_active_descendant) record.a11y_active_descendant = true;

  with_active_and_focus(element, states);
  // A disabled container has no click listener at all.
  if (b.on_click && !b.disabled) element.interactivity().on_click(OnClick{{weak, *b.on_click}});
  if (b.on_mouse_move) {
    // `reads_bounds` leaves moves out, so they bring their own cell and probe; a node with both
    // kinds of handler carries two probes.
    BoundsCell cell = zoda::make_rc<std::optional<Bounds>>();
    element.children_list().emplace_back(bounds_probe(cell));
    element.interactivity().on_mouse_move(OnMouseMove{{weak, *b.on_mouse_move}, cell});
  }
  element = components::tooltip::with_tooltip(std::move(element), b, cx.window, cx.app);

  const bool scrolls = b.overflow_x_scroll || b.overflow_y_scroll;
  zoda::AnyElement built = [&] {
    if (!b.scroll_area) {
      if (scrolls) {
        element = components::scrollbar::track_scroll_position(std::move(element), id, cx.window, cx.app);
        if (b.overflow_x_scroll) element.style().overflow.x = zoda::style::Overflow::Scroll;
        if (b.overflow_y_scroll) element.style().overflow.y = zoda::style::Overflow::Scroll;
      }
      return finish(std::move(element), base, std::move(parts.children));
    }
    // This path does not go through `finish`, so the base style and the children are applied here,
    // before the div is moved into the scroll area.
    element.style().refine(base);
    zoda::element::Stateful<zoda::Div> filled = std::move(element).children(std::move(parts.children));
    if (!scrolls) return zoda::element::into_any_element(std::move(filled));
    // `scrolls` is true here, so when the horizontal flag is unset the vertical one must be set,
    // and the last case needs no test.
    const scroll::Axes axes = b.overflow_x_scroll && b.overflow_y_scroll ? scroll::Axes::Both
                              : b.overflow_x_scroll                      ? scroll::Axes::Horizontal
                                                                         : scroll::Axes::Vertical;
    return zoda::element::into_any_element(scroll::Scrollable(std::move(filled), id, axes, b.mode));
  }();
  return observe_size(std::move(built), id, b.on_size_change, cx.runtime(), cx.window, cx.app);
}

}  // namespace rizi_vivuz::materialize
