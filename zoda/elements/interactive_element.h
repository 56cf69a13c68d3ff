// The builders of every element that carries an `Interactivity` record: `Self` grants access with
// `Interactivity& interactivity()`. Each builder writes one thing into the record and returns the
// element, so calls chain: style slots and single listener slots are replaced, listener lists are
// appended to. `id` wraps the element as `Stateful<Self>`, which adds the builders that need
// element state (press, hover reports, clicks, drags and tooltips) and keeps everything written
// before. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/elements/interactivity.h"
#include "zoda/style/styled.h"

namespace zoda::element::interactive_element {

using inspector::InspectorElementId;
using interactivity::ClickEvent;
using layout_engine::LayoutId;
using interactivity::GroupStyle;
using interactivity::Interactivity;

template <class E>
class Stateful;

// A style function's refinement of the empty one, boxed: the returned value is built straight
// into the box, as a refinement is large.
template <class F>
std::unique_ptr<StyleRefinement> boxed_refinement(F& f) {
  return std::unique_ptr<StyleRefinement>(new StyleRefinement(f(StyleRefinement{})));
}

template <class Self>
class InteractiveElement {
 public:
  // The element wrapped as stateful, with only its id changed.
  template <class I>
  Stateful<Self> id(I&& id) && {
    record().element_id = ElementId(std::forward<I>(id));
    return Stateful<Self>(std::move(self()));
  }
  // Publishes the element's hitbox under `name` while it paints, for `group_hover` below it.
  Self&& group(SharedString name) && { return set([&](Interactivity& r) { r.group = std::move(name); }); }
  Self&& key_context(KeyContext context) && {
    return set([&](Interactivity& r) { r.key_context = std::move(context); });
  }
  Self&& key_context(std::string_view text) && {
    return set([&](Interactivity& r) { r.key_context = KeyContext::try_from(text); });
  }
  Self&& track_focus(const FocusHandle& handle) && {
    return set([&](Interactivity& r) {
      r.focusable = true;
      r.tracked_focus_handle = handle;
    });
  }
  Self&& track_scroll(const ScrollHandle& handle) && {
    return set([&](Interactivity& r) { r.tracked_scroll_handle = handle; });
  }
  Self&& anchor_scroll(ScrollAnchor anchor) && {
    return set([&](Interactivity& r) { r.scroll_anchor = std::move(anchor); });
  }
  Self&& tab_index(int32_t index) && {
    return set([&](Interactivity& r) {
      r.focusable = true;
      r.tab_index = index;
      r.tab_stop = true;
    });
  }
  Self&& tab_group() && { return set([](Interactivity& r) { r.tab_group = true; }); }
  Self&& block_mouse() && { return set([](Interactivity& r) { r.hitbox_behavior = HitboxMode::Block; }); }
  Self&& block_mouse_except_scroll() && {
    return set([](Interactivity& r) { r.hitbox_behavior = HitboxMode::BlockExceptScroll; });
  }
  Self&& window_control_area(WindowControlArea area) && {
    return set([&](Interactivity& r) { r.window_control = area; });
  }

  // Accessibility: with an id, the role gives the element a node in the window's tree; the
  // properties describe it to assistive technology.
  Self&& role(accessibility::node::Role role) && { return set([&](Interactivity& r) { r.role = role; }); }
  Self&& aria_label(SharedString label) && { return set([&](Interactivity& r) { r.aria_mut().label = std::move(label); }); }
  Self&& aria_description(SharedString text) && {
    return set([&](Interactivity& r) { r.aria_mut().description = std::move(text); });
  }
  Self&& aria_value(SharedString value) && { return set([&](Interactivity& r) { r.aria_mut().value = std::move(value); }); }
  Self&& aria_toggled(accessibility::node::Toggled toggled) && {
    return set([&](Interactivity& r) { r.aria_mut().toggled = toggled; });
  }
  Self&& aria_selected(bool selected) && { return set([&](Interactivity& r) { r.aria_mut().selected = selected; }); }
  Self&& aria_expanded(bool expanded) && { return set([&](Interactivity& r) { r.aria_mut().expanded = expanded; }); }
  // The element is the item assistive technology follows inside the focused element around it.
  Self&& a11y_active_descendant(bool active = true) && {
    return set([&](Interactivity& r) { r.a11y_active_descendant = active; });
  }
  // `f(std::optional<std::string> data, Window&, App&)` when an assistive client asks for the action.
  template <class F>
  Self&& on_a11y_action(accessibility::node::A11yAction action, F f) && {
    return set([&](Interactivity& r) { r.a11y_action_handlers.emplace_back(action, std::move(f)); });
  }

  // Style slots: `f(StyleRefinement) -> StyleRefinement`, built now, replacing an earlier one.
  template <class F>
  Self&& hover(F f) && {
    return set([&](Interactivity& r) { r.hover_style = boxed_refinement(f); });
  }
  template <class F>
  Self&& focus(F f) && {
    return set([&](Interactivity& r) { r.focus_style = boxed_refinement(f); });
  }
  template <class F>
  Self&& in_focus(F f) && {
    return set([&](Interactivity& r) { r.in_focus_style = boxed_refinement(f); });
  }
  template <class F>
  Self&& focus_visible(F f) && {
    return set([&](Interactivity& r) { r.focus_visible_style = boxed_refinement(f); });
  }
  template <class F>
  Self&& group_hover(SharedString group, F f) && {
    return set([&](Interactivity& r) { r.group_hover_style = GroupStyle{std::move(group), boxed_refinement(f)}; });
  }
  // `f(StyleRefinement, const T&, Window&, App&) -> StyleRefinement` while a T is over the element.
  template <class T, class F>
  Self&& drag_over(F f) && {
    return set([&](Interactivity& r) { r.template drag_over<T>(std::move(f)); });
  }
  template <class T, class F>
  Self&& group_drag_over(SharedString group, F f) && {
    return set([&](Interactivity& r) {
      r.group_drag_over_styles.emplace_back(type_id<T>(), GroupStyle{std::move(group), boxed_refinement(f)});
    });
  }

  // Listeners: filters and order as `Interactivity`'s registration operations give them.
  template <class F>
  Self&& on_mouse_down(MouseButton button, F f) && {
    return set([&](Interactivity& r) { r.on_mouse_down(button, std::move(f)); });
  }
  template <class F>
  Self&& on_any_mouse_down(F f) && {
    return set([&](Interactivity& r) { r.on_any_mouse_down(std::move(f)); });
  }
  template <class F>
  Self&& capture_any_mouse_down(F f) && {
    return set([&](Interactivity& r) { r.capture_any_mouse_down(std::move(f)); });
  }
  template <class F>
  Self&& on_mouse_down_out(F f) && {
    return set([&](Interactivity& r) { r.on_mouse_down_out(std::move(f)); });
  }
  template <class F>
  Self&& on_mouse_up(MouseButton button, F f) && {
    return set([&](Interactivity& r) { r.on_mouse_up(button, std::move(f)); });
  }
  template <class F>
  Self&& on_mouse_up_out(MouseButton button, F f) && {
    return set([&](Interactivity& r) { r.on_mouse_up_out(button, std::move(f)); });
  }
  template <class F>
  Self&& capture_any_mouse_up(F f) && {
    return set([&](Interactivity& r) { r.capture_any_mouse_up(std::move(f)); });
  }
  template <class F>
  Self&& on_mouse_move(F f) && {
    return set([&](Interactivity& r) { r.on_mouse_move(std::move(f)); });
  }
  template <class F>
  Self&& on_scroll_wheel(F f) && {
    return set([&](Interactivity& r) { r.on_scroll_wheel(std::move(f)); });
  }
  template <class F>
  Self&& on_key_down(F f) && {
    return set([&](Interactivity& r) { r.on_key_down(std::move(f)); });
  }
  template <class F>
  Self&& capture_key_down(F f) && {
    return set([&](Interactivity& r) { r.capture_key_down(std::move(f)); });
  }
  template <class F>
  Self&& on_key_up(F f) && {
    return set([&](Interactivity& r) { r.on_key_up(std::move(f)); });
  }
  template <class F>
  Self&& on_modifiers_changed(F f) && {
    return set([&](Interactivity& r) { r.on_modifiers_changed(std::move(f)); });
  }
  template <class A, class F>
  Self&& on_action(F f) && {
    return set([&](Interactivity& r) { r.template on_action<A>(std::move(f)); });
  }
  template <class T, class F>
  Self&& on_drag_move(F f) && {
    return set([&](Interactivity& r) { r.template on_drag_move<T>(std::move(f)); });
  }
  template <class T, class F>
  Self&& on_drop(F f) && {
    return set([&](Interactivity& r) { r.template on_drop<T>(std::move(f)); });
  }
  // `f(const Box& value, Window&, App&) -> bool`: whether a dragged value may be dropped here.
  template <class F>
  Self&& can_drop(F f) && {
    return set([&](Interactivity& r) { r.can_drop_predicate = std::move(f); });
  }

 protected:
  Interactivity& record() { return static_cast<Self&>(*this).interactivity(); }
  Self&& self() { return static_cast<Self&&>(*this); }
  template <class F>
  Self&& set(F&& write) {
    write(record());
    return self();
  }
};

// The builders that rely on the element's state kept under its id.
template <class Self>
class StatefulInteractiveElement {
 public:
  template <class F>
  Self&& active(F f) && {
    return set([&](Interactivity& r) { r.active_style = boxed_refinement(f); });
  }
  template <class F>
  Self&& group_active(SharedString group, F f) && {
    return set([&](Interactivity& r) {
      r.group_active_style = GroupStyle{std::move(group), boxed_refinement(f)};
    });
  }
  // The element takes focus on a press and is a tab stop.
  Self&& focusable() && { return set([](Interactivity& r) { r.focusable = true; }); }
  // `f(const ClickEvent&, Window&, App&)` for primary clicks, and "enter"/"space" on the focused element.
  template <class F>
  Self&& on_click(F f) && {
    return set([&](Interactivity& r) { r.on_click(std::move(f)); });
  }
  // Clicks of any other button.
  template <class F>
  Self&& on_aux_click(F f) && {
    return set([&](Interactivity& r) { r.on_aux_click(std::move(f)); });
  }
  template <class F>
  Self&& on_hover(F f) && {
    return set([&](Interactivity& r) { r.on_hover(std::move(f)); });
  }
  // `build(Window&, App&) -> AnyView`, shown after the pointer rests on the element.
  template <class F>
  Self&& tooltip(F build) && {
    return set([&](Interactivity& r) { r.tooltip(std::move(build)); });
  }
  template <class F>
  Self&& hoverable_tooltip(F build) && {
    return set([&](Interactivity& r) { r.hoverable_tooltip(std::move(build)); });
  }
  Self&& tooltip_delay(Duration delay) && { return set([&](Interactivity& r) { r.tooltip_delay = delay; }); }
  // Dragging the element drags `value`; `build(const T&, Point<Pixels> offset, Window&, App&)`
  // gives the view drawn under the pointer.
  template <class T, class F>
  Self&& on_drag(T value, F build) && {
    return set([&](Interactivity& r) { r.on_drag(std::move(value), std::move(build)); });
  }

 private:
  template <class F>
  Self&& set(F&& write) {
    write(static_cast<Self&>(*this).interactivity());
    return static_cast<Self&&>(*this);
  }
};


namespace detail {
struct NoChildren {};
template <class E>
concept HasChildren = requires(E& e) { e.children_list(); };
}  // namespace detail

// An element given an id: the same element, with the builders that need element state.
template <class E>
class Stateful : public ElementDefaults,
                 public Styled<Stateful<E>>,
                 public InteractiveElement<Stateful<E>>,
                 public StatefulInteractiveElement<Stateful<E>>,
                 public std::conditional_t<detail::HasChildren<E>, ParentElement<Stateful<E>>, detail::NoChildren> {
 public:
  using RequestLayoutState = typename E::RequestLayoutState;
  using PrepaintState = typename E::PrepaintState;

  explicit Stateful(E&& element) : element_(std::move(element)) {}
  Stateful(Stateful&&) noexcept = default;
  Stateful& operator=(Stateful&&) noexcept = default;

  E& inner() { return element_; }
  Interactivity& interactivity() { return element_.interactivity(); }
  StyleRefinement& style() { return element_.style(); }
  auto& children_list()
    requires detail::HasChildren<E>
  {
    return element_.children_list();
  }
  // Replaces the id; the element stays stateful.
  template <class I>
  Stateful&& id(I&& id) && {
    element_.interactivity().element_id = ElementId(std::forward<I>(id));
    return std::move(*this);
  }
  // Forwards to the wrapped element's own builders: `std::move(s).with([](E&& e) { ... })`.
  template <class F>
  Stateful&& with(F f) && {
    element_ = f(std::move(element_));
    return std::move(*this);
  }

  std::optional<ElementId> id() const { return element_.id(); }
  std::optional<std::source_location> build_location() const { return element_.build_location(); }
  std::optional<drawable::A11yRole> a11y_role() const { return element_.a11y_role(); }
  void write_a11y_info(drawable::A11yNode& node) const { element_.write_a11y_info(node); }
  void a11y_synthetic_children(PrepaintState& p, drawable::A11yChildSink& sink) {
    element_.a11y_synthetic_children(p, sink);
  }
  std::pair<LayoutId, RequestLayoutState> request_layout(const GlobalElementId* g, const InspectorElementId* i,
                                                         Window& w, App& a) {
    return element_.request_layout(g, i, w, a);
  }
  PrepaintState prepaint(const GlobalElementId* g, const InspectorElementId* i, Bounds<Pixels> b,
                         RequestLayoutState& r, Window& w, App& a) {
    return element_.prepaint(g, i, b, r, w, a);
  }
  void paint(const GlobalElementId* g, const InspectorElementId* i, Bounds<Pixels> b, RequestLayoutState& r,
             PrepaintState& p, Window& w, App& a) {
    element_.paint(g, i, b, r, p, w, a);
  }

 private:
  E element_;
};

}  // namespace zoda::element::interactive_element

namespace zoda::element {
using interactive_element::InteractiveElement;
using interactive_element::Stateful;
using interactive_element::StatefulInteractiveElement;
}  // namespace zoda::element
