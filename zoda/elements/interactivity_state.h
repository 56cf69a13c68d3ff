// How the interactivity record's phases reach the element's `InteractiveElementState`: lent where
// it lies in the window's frame, made on first use; an element without an id keeps none.
#pragma once

#include <utility>

#include "zoda/elements/interactivity.h"
#include "zoda/window/frame/element_state.h"

namespace zoda::element::interactivity {

// `f(InteractiveElementState*, Window&)`, with null when there is no id.
template <class F>
decltype(auto) with_interactive_state(const GlobalElementId* global_id, window::ElementStateHint& hint,
                                      Window& window, F&& f) {
  if (!global_id) return f(static_cast<InteractiveElementState*>(nullptr), window);
  return window.with_element_state_in_place<InteractiveElementState>(
      *global_id, [&](InteractiveElementState& state, Window& w) { return f(&state, w); }, &hint);
}

}  // namespace zoda::element::interactivity
