// `Window::use_asset`: loading an asset from a view's render, layout, prepaint or paint. Included
// by the elements that load assets (it brings the asset cache and the executors along).
#pragma once

#include <optional>
#include <variant>

#include "zoda/assets/asset_cache.h"
#include "zoda/window/window.h"

namespace zoda::window {

template <class A>
std::optional<typename A::Output> Window::use_asset(const typename A::Source& source, App& app) {
  asset_cache::CachedLoad<typename A::Output>& entry = app.asset_entry<A>(source);
  EntityId view = current_view();
  auto state = entry.state()->borrow_mut();  // a second borrow is fatal: "already borrowed"
  using Loading = typename asset_cache::CachedLoad<typename A::Output>::Loading;
  if (Loading* loading = std::get_if<Loading>(&*state)) {
    loading->waiting.insert(view);  // a set: notified once however often it asked
    return std::nullopt;
  }
  return std::get<typename A::Output>(*state);
}

}  // namespace zoda::window
