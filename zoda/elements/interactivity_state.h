// How the interactivity record's phases reach the element's `InteractiveElementState`: lent where
// it lies in the window's frame, made on first use; an element without an id, or with nothing
// that needs it, keeps none.
#pragma once

#include <utility>

#include "zoda/elements/interactivity.h"
#include "zoda/window/frame/element_state.h"

namespace zoda::element::interactivity {

// `f(InteractiveElementState*, Window&)`, with null when the element keeps no state.
template <class F>
decltype(auto) with_interactive_state(const GlobalElementId* global_id, Interactivity& element, Window& window,
                                      F&& f) {
  InteractiveElementState* none = nullptr;
  if (!global_id || !element.needs_state()) return f(none, window);
  return window.with_element_state_in_place<InteractiveElementState>(
      *global_id, [&](InteractiveElementState& state, Window& w) { return f(&state, w); }, &element.state_hint);
}

}  // namespace zoda::element::interactivity
