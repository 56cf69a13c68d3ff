// A root view for focus tests: it declares the given focus handles as nested elements, the
// first outermost, so that a drawn frame's focus path runs through them.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_test::focus_root {

// Builds a window root whose elements form a chain, one level per focus handle. declare_focus
// stores the handles in an entity and installs render_focus_root as the function that renders it.
// Each render reads the list and wraps it into nested Declares elements, which pass layout,
// prepaint and paint on to the element inside them.
struct FocusRoot {
  std::vector<zoda::FocusHandle> handles;
};

struct Declares : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;
  std::optional<zoda::FocusHandle> handle;
  std::optional<zoda::AnyElement> inner;

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& w, zoda::App& a) {
    std::vector<zoda::LayoutId> children;
    // The inner element is laid out first because its layout id has to be in the child list of
    // this element's own request.
    if (inner) children.push_back(inner->request_layout(w, a));
    return {w.request_layout(zoda::style::Style{}, children, a), {}};
  }
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         zoda::Bounds<zoda::Pixels>, RequestLayoutState&, zoda::Window& w, zoda::App& a) {
    // The handle is set before the inner element is prepainted, so the window receives the handles
    // in list order, outermost first.
    if (handle) w.set_focus_handle(*handle);
    if (inner) (void)inner->prepaint(w, a);
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>,
             RequestLayoutState&, PrepaintState&, zoda::Window& w, zoda::App& a) {
    if (inner) inner->paint(w, a);
  }
};

inline zoda::AnyElement render_focus_root(const zoda::AnyView& view, zoda::Window&, zoda::App& app) {
  const std::vector<zoda::FocusHandle>& handles = view.downcast<FocusRoot>()->read(app).handles;
  std::optional<zoda::AnyElement> element;
  // Walks the list backwards to build from the inside out. For handles a, b, c it makes c, wraps b
  // around it, then a around both.
  for (auto handle = handles.rbegin(); handle != handles.rend(); ++handle)
    element = zoda::element::into_any(Declares{{}, *handle, std::move(element)});
  // An empty list still needs a root, so it gets one element with neither handle nor child.
  if (!element) element = zoda::element::into_any(Declares{{}, std::nullopt, std::nullopt});
  return std::move(*element);
}

// Makes the window's root declare `handles` from the next draw on.
inline void declare_focus(zoda::Window& window, zoda::App& app, std::vector<zoda::FocusHandle> handles) {
  zoda::Entity<FocusRoot> root =
      app.new_entity<FocusRoot>([&](zoda::Context<FocusRoot>&) { return FocusRoot{std::move(handles)}; });
  window.replace_root_view(zoda::AnyView(std::move(root).into_any(), &render_focus_root));
}

}  // namespace zoda_test::focus_root

namespace zoda_test {
using focus_root::declare_focus;
}
