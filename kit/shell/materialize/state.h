// The last steps every element builder shares: the hover, active and focus refinements, the
// node's base style and children, and the focus handle an element tracks with its place in the
// tab order. One instance per element type; these serve every element that carries the
// framework's interactivity record (a `Div`, its stateful form, the kit's boxes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "kit/shell/materialize/behavior.h"
#include "kit/shell/materialize/materialize.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/style/style.h"
#include "zoda/window/input/focus.h"

namespace rizi_vivuz::materialize {

// A copy of a state refinement for an element of this frame to own.
inline std::unique_ptr<zoda::StyleRefinement> copy_of(const std::unique_ptr<zoda::StyleRefinement>& refinement) {
  return refinement ? std::make_unique<zoda::StyleRefinement>(*refinement) : nullptr;
}

// These take the element by reference and hand it back, so that a chain moves it only into the
// frame's arena at the end.

// The hover refinement, when there is one, becomes the element's hover style.
template <class E>
E&& with_hover(E&& element, const StateStyles& states) {
  if (states.hover) element.interactivity().hover_style = copy_of(states.hover);
  return std::forward<E>(element);
}

// The active refinement becomes the pressed style (the element must be stateful), then the focus
// refinement the focused style.
template <class E>
E&& with_active_and_focus(E&& element, const StateStyles& states) {
  if (states.active) element.interactivity().active_style = copy_of(states.active);
  if (states.focus) element.interactivity().focus_style = copy_of(states.focus);
  return std::forward<E>(element);
}

// The base style refines the element's own (the fields it sets win), the children follow any the
// element has, and the element is type-erased.
template <class E>
zoda::AnyElement finish(E&& element, const zoda::StyleRefinement& base, Children&& children) {
  element.style().refine(base);
  return zoda::element::into_any_element(std::move(element).children(std::move(children)));
}

// The focus handle a retained-entity number names for the drawing's application, or none (logged:
// the element keeps its own focus).
std::optional<zoda::FocusHandle> resolve_focus(const Drawing& drawing, std::optional<uint64_t> handle,
                                               std::string_view component, std::string_view operation);

inline int32_t tab_index_of(int64_t index) {
  return static_cast<int32_t>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
}

// The focus rule: with a handle, the handle takes the tab index (and becomes a tab stop) and the
// tab-stop flag, and the element tracks it; without, a tab index makes the element focusable on
// its own focus, and the tab-stop flag is the element's.
template <class E>
E&& with_zoda_focus(E&& element, const Behavior& behavior, std::optional<zoda::FocusHandle> handle) {
  zoda::Interactivity& record = element.interactivity();
  if (handle) {
    zoda::FocusHandle tracked = std::move(*handle);
    if (behavior.tab_index) tracked = std::move(tracked).tab_index(tab_index_of(*behavior.tab_index)).tab_stop(true);
    if (behavior.tab_stop) tracked = std::move(tracked).tab_stop(*behavior.tab_stop);
    record.focusable = true;
    record.tracked_focus_handle = std::move(tracked);
    return std::forward<E>(element);
  }
  if (behavior.tab_index) {
    record.focusable = true;
    record.tab_index = tab_index_of(*behavior.tab_index);
    record.tab_stop = true;
  }
  if (behavior.tab_stop) record.tab_stop = *behavior.tab_stop;
  return std::forward<E>(element);
}

}  // namespace rizi_vivuz::materialize
