#include "zoda/element/view_element.h"

#include <fmt/format.h>

#include "zoda/error.h"
#include "zoda/window.h"
#include "zoda/window/dispatch.h"

namespace zoda::view {

void detail::absent_value() { fatal("called `Option::unwrap()` on a `None` value"); }

void detail::view_type_mismatch(const AnyView& view) {
  fatal(fmt::format("called `Result::unwrap()` on an `Err` value: {}", view.debug_string()));
}

void detail::not_a_render_view(std::string_view type_name) {
  fatal(fmt::format("{} does not implement Render", type_name));
}

AnyElement detail::render_entity(EntityId id, std::string_view type_name,
                                 FnRef<AnyElement(Box& state, App& app)> render_state, App& app) {
  std::optional<AnyElement> rendered;
  app.update_entity_erased(id, type_name, [&](Box& state, App& leased) { rendered.emplace(render_state(state, leased)); });
  if (!rendered) absent_value();
  return *std::move(rendered);
}

std::string AnyView::debug_string() const {
  return fmt::format("AnyView {{ entity: {}, render: {} }}", entity_.debug_string(),
                     fmt::ptr(render_));
}

namespace {

// Keeps the view on the window's rendering-view stack for the length of a phase.
struct RenderingView {
  RenderingView(Window& window, EntityId view) : window(window) { window.push_rendered_view(view); }
  ~RenderingView() { window.pop_rendered_view(); }
  Window& window;
};

// Keeps a component's type name on the element-id stack for the length of a phase.
struct ComponentScope {
  ComponentScope(Window& window, std::string_view type_name) : window(window) {
    window.push_element_id(ElementId::name(SharedString::from_static(type_name)));
  }
  ~ComponentScope() { window.pop_element_id(); }
  Window& window;
};

}  // namespace

std::pair<LayoutId, std::optional<AnyElement>> request_layout_view(EntityId view_id, const StyleRefinement* cache_style,
                                                                   Window& window, App& app, RenderCallback render) {
  RenderingView scope(window, view_id);
  (void)cache_style;
  AnyElement element = render(window, app);
  LayoutId layout = element.request_layout(window, app);
  return {layout, std::move(element)};
}

std::optional<AnyElement> prepaint_view(EntityId view_id, const GlobalElementId* global_id, const Bounds<Pixels>& bounds,
                                        std::optional<AnyElement>& rendered, Window& window, App& app,
                                        RenderCallback render) {
  window.next_frame_dispatch_tree().set_view_id(view_id);
  RenderingView scope(window, view_id);
  (void)global_id;
  (void)bounds;
  (void)render;
  if (!rendered) detail::absent_value();
  AnyElement element = *std::move(rendered);
  rendered.reset();
  (void)element.prepaint(window, app);
  return element;
}

void paint_view(EntityId view_id, bool cached, const GlobalElementId* global_id, std::optional<AnyElement>& prepainted,
                Window& window, App& app) {
  RenderingView scope(window, view_id);
  (void)cached;
  (void)global_id;
  if (!prepainted) detail::absent_value();
  prepainted->paint(window, app);
}

std::pair<LayoutId, std::optional<AnyElement>> request_layout_component(std::string_view type_name, Window& window,
                                                                        App& app, RenderCallback render) {
  ComponentScope scope(window, type_name);
  AnyElement element = render(window, app);
  LayoutId layout = element.request_layout(window, app);
  return {layout, std::move(element)};
}

std::optional<AnyElement> prepaint_component(std::string_view type_name, std::optional<AnyElement>& rendered,
                                             Window& window, App& app) {
  ComponentScope scope(window, type_name);
  if (!rendered) detail::absent_value();
  (void)rendered->prepaint(window, app);
  std::optional<AnyElement> element = std::move(rendered);
  rendered.reset();
  return element;
}

void paint_component(std::string_view type_name, std::optional<AnyElement>& prepainted, Window& window, App& app) {
  ComponentScope scope(window, type_name);
  if (!prepainted) detail::absent_value();
  prepainted->paint(window, app);
}

}  // namespace zoda::view
