#include "zoda/element/view_element.h"

#include <fmt/format.h>

#include <variant>

#include "zoda/element/view_element_state.h"
#include "zoda/base/error.h"
#include "zoda/style/layout_engine.h"
#include "zoda/window/window.h"
#include "zoda/window/input/dispatch.h"
#include "zoda/window/frame/element_state.h"

namespace zoda::view {

using layout_engine::AvailableSpace;
using window::PaintPosition;
using window::PrepaintPosition;

size_t detail::component_name_hash(std::string_view type_name) {
  return window::ElementIdHash()(ElementId::name(SharedString::from_static(type_name)));
}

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
  ComponentScope(Window& window, ComponentName name) : window(window) {
    window.push_element_id(ElementId::name(SharedString::from_static(name.name)), name.hash);
  }
  ~ComponentScope() { window.pop_element_id(); }
  Window& window;
};

}  // namespace

std::pair<LayoutId, std::optional<AnyElement>> request_layout_view(EntityId view_id, const StyleRefinement* cache_style,
                                                                   Window& window, App& app, RenderCallback render) {
  RenderingView scope(window, view_id);
  bool picking = window.is_inspector_picking(app);
  if (cache_style && !picking) {
    // Sized by its cache style alone: the content is laid out on its own root when it renders.
    style::Style style;
    style.refine(*cache_style);
    return {window.request_layout(std::move(style), {}, app), std::nullopt};
  }
  AnyElement element = render(window, app);
  LayoutId layout = element.request_layout(window, app);
  return {layout, std::move(element)};
}

namespace {

// Replays the view's ranges of the rendered frame when nothing it was rendered under changed,
// else renders it at exactly its bounds; answers the element rendered (none on a replay). The
// state, lent where it lies, is brought up to date for the next frame. A view that renders has
// every cached view inside it render too, unless that view is self-contained: then its own key
// decides, and only a redraw of the whole window makes it render.
std::optional<AnyElement> reuse_or_render(EntityId view_id, bool self_contained, ViewElementState& state,
                                          const Bounds<Pixels>& bounds, Window& window, App& app, RenderCallback render) {
  scene::ContentMask<Pixels> content_mask = window.content_mask();
  style::TextStyle text_style = window.text_style();
  const float opacity = window.element_opacity();
  const Pixels rem_size = window.rem_size();
  const bool redrawn = self_contained ? window.is_redrawing_whole() : window.is_refreshing();
  // Ranges recorded in a frame before the rendered one (a frame that replayed an enclosing view,
  // or whose paint skipped this one) no longer point at this view's output.
  const bool recorded_last = state.painted_in + 1 == window.draw_count();
  if (state.same_key(bounds, content_mask, text_style, opacity, rem_size) && recorded_last &&
      !window.is_view_dirty(view_id) && !redrawn) {
    PrepaintPosition start = window.prepaint_index();
    window.reuse_prepaint(state.prepaint_range);
    app.entities().extend_accessed(state.accessed_entities);
    state.prepaint_range = {start, window.prepaint_index()};
    return std::nullopt;
  }
  state.rendered = false;

  // Everything cached inside renders too: its ranges in the rendered frame may have moved.
  bool was_refreshing = window.set_refreshing(true);
  PrepaintPosition start = window.prepaint_index();
  auto [element, accessed] = app.detect_accessed_entities([&] {
    AnyElement rendered = render(window, app);
    Size<AvailableSpace> available{AvailableSpace::definite(bounds.size.width),
                                           AvailableSpace::definite(bounds.size.height)};
    (void)rendered.layout_as_root(available, window, app);
    (void)rendered.prepaint_at(bounds.origin, window, app);
    return rendered;
  });
  PrepaintPosition end = window.prepaint_index();
  (void)window.set_refreshing(was_refreshing);

  state.text_style = std::move(text_style);
  state.bounds = bounds;
  state.content_mask = content_mask;
  state.opacity = opacity;
  state.rem_size = rem_size;
  state.accessed_entities = std::move(accessed);
  state.prepaint_range = {start, end};
  state.paint_range = {};
  state.painted_in = UINT64_MAX;
  state.rendered = true;
  return std::move(element);
}

}  // namespace

std::optional<AnyElement> prepaint_view(EntityId view_id, bool self_contained, const GlobalElementId* global_id,
                                        const Bounds<Pixels>& bounds, std::optional<AnyElement>& rendered,
                                        Window& window, App& app, RenderCallback render) {
  window.next_frame_dispatch_tree().set_view_id(view_id);
  RenderingView scope(window, view_id);
  if (rendered) {
    AnyElement element = *std::move(rendered);
    rendered.reset();
    (void)element.prepaint(window, app);
    return element;
  }
  if (!global_id) detail::absent_value();
  // The state of the frame before, lent where it lies: it is large, and moving it out and back
  // costs more than the replay. It lies in the rendered frame at this first access: an empty hint
  // looks there first.
  window::ElementStateHint hint;
  return window.with_element_state_in_place<ViewElementState>(
      *global_id,
      [&](ViewElementState& state, Window& w) {
        return reuse_or_render(view_id, self_contained, state, bounds, w, app, render);
      },
      &hint);
}

void paint_view(EntityId view_id, bool cached, const GlobalElementId* global_id, std::optional<AnyElement>& prepainted,
                Window& window, App& app) {
  RenderingView scope(window, view_id);
  bool picking = window.is_inspector_picking(app);
  if (!cached || picking) {
    if (!prepainted) detail::absent_value();
    prepainted->paint(window, app);
    return;
  }
  if (!global_id) detail::absent_value();
  window.with_element_state_in_place<ViewElementState>(*global_id, [&](ViewElementState& state, Window& w) {
    if (!state.rendered) detail::absent_value();  // this frame's prepaint stored it
    PaintPosition start = w.paint_index();
    if (prepainted) {
      bool was_refreshing = w.set_refreshing(true);
      prepainted->paint(w, app);
      (void)w.set_refreshing(was_refreshing);
    } else {
      w.reuse_paint(state.paint_range);
    }
    state.paint_range = {start, w.paint_index()};
    state.painted_in = w.draw_count();
  });
}

std::pair<LayoutId, std::optional<AnyElement>> request_layout_component(ComponentName name, Window& window, App& app,
                                                                        RenderCallback render) {
  ComponentScope scope(window, name);
  AnyElement element = render(window, app);
  LayoutId layout = element.request_layout(window, app);
  return {layout, std::move(element)};
}

std::optional<AnyElement> prepaint_component(ComponentName name, std::optional<AnyElement>& rendered, Window& window,
                                             App& app) {
  ComponentScope scope(window, name);
  if (!rendered) detail::absent_value();
  (void)rendered->prepaint(window, app);
  std::optional<AnyElement> element = std::move(rendered);
  rendered.reset();
  return element;
}

void paint_component(ComponentName name, std::optional<AnyElement>& prepainted, Window& window, App& app) {
  ComponentScope scope(window, name);
  if (!prepainted) detail::absent_value();
  prepainted->paint(window, app);
}

}  // namespace zoda::view
