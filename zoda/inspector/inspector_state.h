// `Window::with_inspector_state`: how an element hands its state to the inspector while it is the
// inspector's active element.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "zoda/inspector/conditional.h"
#include "zoda/window/window.h"

namespace zoda::window {

template <class T, class F>
auto Window::with_inspector_state(const inspector::conditional::InspectorElementId* id, App& app, F&& f) {
  using Lend = FnRef<void(std::optional<Box>&, Window&)>;
  auto result = inspector::conditional::detail::lend_boxed_state<T>(
      f, [&](Lend lend) { (void)with_inspector_state_erased(id, app, type_id<T>(), lend); });
  if constexpr (std::is_void_v<std::invoke_result_t<F&, std::optional<T>&, Window&>>)
    return result.has_value();
  else
    return result;
}

}  // namespace zoda::window
