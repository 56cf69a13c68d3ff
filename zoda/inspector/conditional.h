// The element inspector a window can carry: what it knows of an element (the path of named
// elements around it, the place it was built, and which instance of that pair it is in the frame
// being drawn), and the inspector entity itself: whether it is picking an element with the
// pointer, which element is active, and the states the active element hands it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/base/rc.h"
#include "zoda/base/type_tag.h"
#include "zoda/element/identity.h"
#include "zoda/fwd.h"

namespace zoda::element::any_element {
class AnyElement;
}
namespace zoda::app::context {
template <class T>
class Context;
}

namespace zoda::inspector::conditional {

namespace detail {
// What `f(std::optional<T>&, Window&)` answers; a void f answers that it ran.
template <class T, class F>
using LentStateResult = std::conditional_t<std::is_void_v<std::invoke_result_t<F&, std::optional<T>&, Window&>>, bool,
                                           std::invoke_result_t<F&, std::optional<T>&, Window&>>;

// Lends a boxed state of type T to `f` as an optional T through `erased`, which passes the box
// (empty when there is none) to the function it is given, if it calls it at all; a state `f`
// leaves goes back into the box. Answers f's result, none when `erased` did not call it.
template <class T, class F, class Erased>
std::optional<LentStateResult<T, F>> lend_boxed_state(F& f, Erased&& erased) {
  std::optional<LentStateResult<T, F>> result;
  erased([&](std::optional<Box>& boxed, Window& window) {
    std::optional<T> state;
    if (boxed) state.emplace(std::move(boxed->template downcast<T>()));
    boxed.reset();
    if constexpr (std::is_void_v<std::invoke_result_t<F&, std::optional<T>&, Window&>>) {
      f(state, window);
      result.emplace(true);
    } else {
      result.emplace(f(state, window));
    }
    if (state) boxed.emplace(Box::make<T>(std::move(*state)));
  });
  return result;
}
}  // namespace detail

struct InspectorElementPath {
  // The element-id stack when the element was numbered; empty for an unnamed element with no
  // named ancestor.
  element::GlobalElementId global_id;
  window::CodeLocation source_location;
  friend bool operator==(const InspectorElementPath&, const InspectorElementPath&) = default;
};

struct InspectorElementPathHash {
  size_t operator()(const InspectorElementPath& path) const;
};

struct InspectorElementId {
  Rc<InspectorElementPath> path;
  // How many elements with an equal path and location were numbered before it in the frame.
  uint64_t instance_id = 0;

  friend bool operator==(const InspectorElementId& a, const InspectorElementId& b) {
    return a.instance_id == b.instance_id && (ptr_eq(a.path, b.path) || *a.path == *b.path);
  }
};

// The inspector's state, an entity installed on the window and drawn as its panel. While it
// picks, the pointer chooses the element to inspect, no element sees the mouse, and cached views
// render every frame, so that each element is seen.
struct Inspector {
  using RenderCallback =
      Callback<element::any_element::AnyElement(Inspector&, Window&, app::context::Context<Inspector>&)>;

  // Present exactly while picking: how deep under the pointer to pick (0 is the front-most).
  std::optional<float> pick_depth;
  std::optional<InspectorElementId> active_element_id;
  // The states the active element handed over, at most one per type.
  std::vector<Box> active_element_states;
  // Builds the panel; none draws an empty one. (Boxed: the callback's type needs this one complete.)
  std::unique_ptr<RenderCallback> render_callback;

  bool is_picking() const { return pick_depth.has_value(); }

  // Makes `id` the active element: its states start empty and the window refreshes. Answers
  // false, changing nothing, when it already is the active one.
  bool set_active_element_id(InspectorElementId id, Window& window);

  // `f(std::optional<T>& state, Window&)` with the active element's state of type T (none the
  // first time, and always none without an active element); a state left in `state` is kept.
  template <class T, class F>
  auto with_active_element_state(Window& window, F&& f) {
    return *detail::lend_boxed_state<T>(f, [&](FnRef<void(std::optional<Box>&, Window&)> lend) {
      with_active_element_state_erased(type_id<T>(), window, lend);
    });
  }
  // The same with the state boxed: `f` finds the stored box of `type` (none without one) and
  // leaves the box to keep, if any.
  void with_active_element_state_erased(TypeId type, Window& window,
                                        FnRef<void(std::optional<Box>&, Window&)> f);

  // The panel: the render callback's element, or an empty one.
  element::any_element::AnyElement render(Window& window, app::context::Context<Inspector>& cx);
};

}  // namespace zoda::inspector::conditional

namespace zoda::inspector {
using conditional::Inspector;
using conditional::InspectorElementId;
using conditional::InspectorElementPath;
}  // namespace zoda::inspector
