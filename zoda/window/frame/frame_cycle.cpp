// Drawing a frame: the root view, the deferred draws and the overlay go into the next frame,
// which is then swapped with the rendered one; the end-of-frame work carries element state over,
// fires focus events, records what the frame read and resolves the cursor.
#include <algorithm>
#include <utility>

#include "support/log.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/inspector/picking.h"
#include "zoda/window/input/input_handler.h"
#include "zoda/profiler/journal.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

namespace {

using layout_engine::AvailableSpace;
using layout_engine::LayoutId;

// A view drawn as an element: rendered once, when its layout is requested.
AnyElement view_element(AnyView view) { return element::into_any(std::move(view).into_element()); }

// Indices of the draws from `start` on, by priority, equal priorities in queue order. A frame
// defers a handful of draws: they are ordered in place, without the heap.
SmallVec<size_t, 16> deferred_order(const std::vector<DeferredDraw>& draws, size_t start) {
  SmallVec<size_t, 16> order;
  order.reserve(draws.size() - start);
  for (size_t i = start; i < draws.size(); ++i) order.push_back(i);
  auto lower = [&](size_t a, size_t b) { return draws[a].priority < draws[b].priority; };
  if (order.size() > 16) {
    // Ties broken by queue position: as stable as a stable sort, without its scratch buffer.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return draws[a].priority != draws[b].priority ? lower(a, b) : a < b;
    });
    return order;
  }
  // Insertion sort: stable, as a later draw moves only past draws of a higher priority.
  for (size_t i = 1; i < order.size(); ++i) {
    const size_t index = order[i];
    size_t at = i;
    for (; at > 0 && lower(index, order[at - 1]); --at) order[at] = order[at - 1];
    order[at] = index;
  }
  return order;
}

constexpr size_t MAX_DEFERRED_PASSES = 10;

// Colour emoji rasterised with a text colour stay in the atlas while either frame shows them.
void prune_colored_emoji(detail::WindowState& s) {
  auto& cache = s.paint.colored_emoji_cache;
  if (cache.empty()) return;
  // Polychrome tiles as (texture index, tile id): all of them share the polychrome kind.
  std::vector<uint64_t> shown;
  for (const Frame* frame : {&s.next(), &s.rendered()})
    for (const scene::PolychromeSprite& sprite : frame->scene.polychrome_sprites())
      shown.push_back(uint64_t{sprite.tile.texture_id.index} << 32 | sprite.tile.tile_id);
  std::sort(shown.begin(), shown.end());
  for (auto entry = cache.begin(); entry != cache.end();) {
    const AtlasTile& tile = entry->second.first;
    if (std::binary_search(shown.begin(), shown.end(), uint64_t{tile.texture_id.index} << 32 | tile.tile_id)) {
      ++entry;
      continue;
    }
    if (s.sprite_atlas) s.sprite_atlas->remove(entry->first);
    entry = cache.erase(entry);
  }
}

Size<AvailableSpace> definite(Size<Pixels> size) {
  return {AvailableSpace::definite(size.width), AvailableSpace::definite(size.height)};
}
// The inspector entity is out of the window while its own panel is drawn, so nothing in the
// panel is numbered or picked; it goes back afterwards.
struct InspectorTakenOut {
  detail::WindowState& s;
  AnyEntity entity;
  explicit InspectorTakenOut(detail::WindowState& state) : s(state), entity(*std::exchange(state.inspector, std::nullopt)) {}
  ~InspectorTakenOut() { s.inspector = std::move(entity); }
  InspectorTakenOut(const InspectorTakenOut&) = delete;
  InspectorTakenOut& operator=(const InspectorTakenOut&) = delete;
  AnyView view() const {
    std::optional<Entity<inspector::Inspector>> typed = entity.downcast<inspector::Inspector>();
    if (!typed) fatal("the window's inspector is not an Inspector");
    return AnyView(*std::move(typed));
  }
};

constexpr Size<AvailableSpace> MIN_CONTENT{AvailableSpace::min_content(), AvailableSpace::min_content()};

}  // namespace

Frame& Window::next_frame() { return state_->next(); }
Frame& Window::rendered_frame() { return state_->rendered(); }
uint64_t Window::draw_count() const { return state_->draw_count; }
uint64_t Window::frames_drawn() const { return state_->debug_overlay.frames_drawn(); }
std::optional<std::pair<Size<Pixels>, float>> Window::rendered_geometry() const { return state_->rendered_geometry; }

std::vector<Duration> Window::frame_time_history() const { return state_->debug_overlay.frame_time_history(); }

void Window::replace_root_view(AnyView root) {
  state_->root = std::move(root);
  refresh();
}

ArenaClearNeeded Window::draw(App& app) {
  detail::WindowState& s = *state_;
  Instant started = time::monotonic_now();
  auto [dirty_marks, dirty_since] = s.invalidator.take_dirty_marks();
  s.profiler->begin_draw();
  ElementArenaScope arena_scope = ElementArenaScope::enter(app);
  if (s.platform_window->prepare_frame() && !s.invalidator.is_drawing()) {
    s.refreshing = true;
    s.invalidator.set_dirty(true);
  }
  s.redrawing_whole = s.refreshing;

  // A notified view renders again together with every view on its path to the root; the walk
  // stops at a view already marked, whose ancestors are marked too.
  AccessedSet invalidated = s.invalidator.take_invalidated_views();
  const DispatchTree& rendered_tree = s.rendered().dispatch_tree;
  for (EntityId view : invalidated) {
    std::optional<DispatchNodeIndex> node = rendered_tree.view_node_id(view);
    while (node) {
      const DispatchNode& current = rendered_tree.node(*node);
      if (current.view_id && !s.dirty_views.insert(*current.view_id).second) break;
      node = current.parent;
    }
  }
  invalidated.clear();
  s.invalidator.return_invalidated_views(std::move(invalidated));

  app.entities().clear_accessed();
  s.invalidator.set_dirty(false);
  s.recorded_bounds.reset();
  take_back_input_handler();

  // A change of the picking flag half-way would leave a cached view's paint without its element.
  s.inspector_picking.reset();
  s.inspector_picking = is_inspector_picking(app);
  draw_roots(app);
  s.inspector_picking.reset();
  s.debug_overlay.paint(s.viewport_size, s.scale_factor, s.next().scene);

  s.dirty_views.clear();
  s.next().window_active = s.shared->active;
  hand_over_input_handler(app);
  if (!s.layout_engine) fatal("the window has no layout engine");
  s.layout_engine->clear();

  s.paint.text_system->line_layout_cache().finish_frame();

  // Element state lives on only where this frame asked for it.
  Frame& next = s.next();
  frame::carry_element_states(next, s.rendered());
  next.scene.finish();
  prune_colored_emoji(s);

  s.invalidator.set_draw_phase(DrawPhase::Focus);
  std::vector<FocusId> old_path = s.rendered().focus_path();
  bool was_active = s.rendered().window_active;
  std::swap(s.rendered_frame, s.next_frame);
  s.rendered_geometry = std::pair{s.viewport_size, s.scale_factor};
  s.next().clear();

  std::optional<FocusId> focus_before_listeners = s.focus;
  std::vector<FocusId> new_path = s.rendered().focus_path();
  emit_focus_changes(old_path, was_active, new_path, app);

  app.entities().return_accessed(
      app.record_entities_accessed(window_id(), s.invalidator, app.entities().take_accessed()));

  if (s.shared->active) app.platform().set_cursor_style(resolved_cursor_style());

  s.refreshing = false;
  s.redrawing_whole = false;
  s.invalidator.set_draw_phase(DrawPhase::None);
  // A focus listener that moved focus gets the frame that shows it.
  if (s.focus != focus_before_listeners) refresh();
  s.shared->needs_present = true;
  ++s.draw_count;

  if (std::exchange(s.pending_input_cleared, false)) notify_pending_input_observers(app);
  s.debug_overlay.record(time::monotonic_now() - started);
  (void)s.profiler->end_draw(dirty_since, dirty_marks);
  return std::move(arena_scope).exit(app);
}

// The handler the platform held since the last frame goes back to the slot it came from (the last
// empty one), so that a cached view replaying that frame's paint brings it into the next frame.
void Window::take_back_input_handler() {
  detail::WindowState& s = *state_;
  PlatformWindow::InputHandlerBox handler = s.platform_window->take_input_handler();
  if (!handler) return;
  std::vector<std::optional<Box>>& slots = s.rendered().input_handlers;
  Box boxed = Box::make<PlatformWindow::InputHandlerBox>(std::move(handler));
  auto empty = std::find_if(slots.rbegin(), slots.rend(), [](const std::optional<Box>& slot) { return !slot; });
  if (empty != slots.rend())
    *empty = std::move(boxed);
  else
    slots.emplace_back(std::move(boxed));
}

// The last text input handler the new frame registered is the platform's until the next frame;
// the platform hears when its settings or whether it takes text change.
void Window::hand_over_input_handler(App& app) {
  detail::WindowState& s = *state_;
  PlatformWindow::InputHandlerBox handler;
  std::vector<std::optional<Box>>& slots = s.next().input_handlers;
  auto present = std::find_if(slots.rbegin(), slots.rend(), [](const std::optional<Box>& slot) { return bool(slot); });
  if (present != slots.rend()) {
    handler = std::move((*present)->downcast<PlatformWindow::InputHandlerBox>());
    present->reset();
  }
  bool accepts = handler && handler->handler().accepts_text_input(*this, app);
  s.platform_window->set_input_handler(std::move(handler));
  std::array<uint8_t, 4> configuration{};
  if (PlatformWindow::InputHandlerBox held = s.platform_window->take_input_handler()) {
    configuration = held->handler().text_input_configuration(*this, app).settings;
    s.platform_window->set_input_handler(std::move(held));
  }
  if (s.text_input_configuration != configuration) {
    s.text_input_configuration = configuration;
    s.platform_window->set_text_input_configuration(configuration);
  }
  if (s.accepts_text_input != accepts) {
    s.accepts_text_input = accepts;
    s.platform_window->text_input_state_changed(!accepts);
  }
}

void Window::draw_roots(App& app) {
  detail::WindowState& s = *state_;
  s.invalidator.set_draw_phase(DrawPhase::Prepaint);
  s.tooltip_bounds.reset();
  bool build_a11y = !s.a11y_disabled && is_a11y_active();
  set_a11y_building(build_a11y);
  if (build_a11y) s.a11y.begin_frame();

  // An inspector takes a column at the right edge; the root gets the rest.
  Size<Pixels> root_size = s.viewport_size;
  std::optional<inspector::picking::PanelLayout> panel;
  if (s.inspector) {
    panel = inspector::picking::panel_layout(s.viewport_size.width, rem_size());
    root_size.width = panel->root_width;
  }
  if (!s.root) fatal("the window has no root view");
  AnyElement root = view_element(*s.root);
  LayoutId root_node = root.request_layout(*this, app);
  if (!s.layout_engine) fatal("the window has no layout engine");
  s.layout_engine->stretch_auto_size_to_fill(root_node, root_size, s.scale_factor);
  (void)root.prepaint_as_root(Point<Pixels>{}, definite(root_size), *this, app);
  std::optional<AnyElement> inspector_panel;
  if (panel) {
    InspectorTakenOut taken(s);
    AnyElement element = view_element(taken.view());
    (void)element.prepaint_as_root(Point<Pixels>{panel->panel_x, px(0)},
                                   definite({panel->panel_width, s.viewport_size.height}), *this, app);
    inspector_panel = std::move(element);
  }
  if (!s.element_id_stack.empty()) fatal("the element id stack is not empty after the roots' prepaint");

  // Deferred draws may defer more; each pass takes the draws the previous one added.
  size_t pass_start = 0;
  for (size_t passes = 0; pass_start < s.next().deferred_draws.size(); ++passes) {
    if (passes == MAX_DEFERRED_PASSES) fatal("Exceeded maximum (10) deferred depth");
    size_t pass_end = s.next().deferred_draws.size();
    for (size_t index : deferred_order(s.next().deferred_draws, pass_start)) {
      DeferredDraw& draw = s.next().deferred_draws[index];
      s.element_id_stack = draw.element_id_stack;
      s.element_id_paths.clear();
      s.text_style_stack = draw.text_style_stack;
      s.next().dispatch_tree.set_active_node(draw.parent_node);
      PrepaintPosition start = prepaint_index();
      if (!draw.element) {
        PrepaintRange replayed = draw.prepaint_range;
        reuse_prepaint(replayed);
      } else {
        AnyElement element = std::move(*draw.element);
        draw.element.reset();
        EntityId view = draw.current_view;
        Pixels rem = draw.rem_size;
        Point<Pixels> offset = draw.absolute_offset;
        with_rendered_view(view, [&](Window& w) {
          return w.with_rem_size(rem, [&](Window& ww) {
            return ww.with_absolute_element_offset(offset, [&](Window& www) { (void)element.prepaint(www, app); });
          });
        });
        s.next().deferred_draws[index].element = std::move(element);
      }
      s.next().deferred_draws[index].prepaint_range = {start, prepaint_index()};
    }
    s.element_id_stack.clear();
    s.element_id_paths.clear();
    s.text_style_stack.clear();
    pass_start = pass_end;
  }

  // The overlay: a prompt filling the root, else a drag preview, else the last tooltip that
  // still shows.
  std::optional<AnyElement> overlay;
  if (s.prompt) {
    AnyElement element = view_element(*s.prompt);
    LayoutId prompt_node = element.request_layout(*this, app);
    s.layout_engine->stretch_auto_size_to_fill(prompt_node, root_size, s.scale_factor);
    (void)element.prepaint_as_root(Point<Pixels>{}, definite(root_size), *this, app);
    overlay = std::move(element);
  } else if (app.active_drag()) {
    AnyDrag drag = *app.active_drag();
    app.set_active_drag(std::nullopt);
    AnyElement element = view_element(drag.view);
    Point<Pixels> origin{s.mouse_position.x - drag.cursor_offset.x, s.mouse_position.y - drag.cursor_offset.y};
    (void)element.prepaint_as_root(origin, MIN_CONTENT, *this, app);
    app.set_active_drag(std::move(drag));
    overlay = std::move(element);
  } else {
    for (size_t index = s.next().tooltip_requests.size(); index-- > 0;) {
      if (!s.next().tooltip_requests[index]) {
        MIRVO_ERROR("zoda::window", "Unexpectedly absent TooltipRequest");
        continue;
      }
      // Out of the list while its check runs, which may ask for more tooltips.
      TooltipRequest request = std::move(*s.next().tooltip_requests[index]);
      AnyElement element = view_element(request.view);
      Size<Pixels> size = element.layout_as_root(MIN_CONTENT, *this, app);
      Bounds<Pixels> bounds{tooltip_origin(request.mouse_position, size, s.viewport_size), size};
      bool visible = request.check_visible_and_update(bounds, *this, app);
      uint64_t id = request.id;
      s.next().tooltip_requests[index] = std::move(request);
      if (!visible) continue;
      (void)element.prepaint_at(bounds.origin, *this, app);
      s.tooltip_bounds = std::pair{bounds, id};
      overlay = std::move(element);
      break;
    }
  }

  s.mouse_hit_test = s.next().hit_test(s.mouse_position);

  s.invalidator.set_draw_phase(DrawPhase::Paint);
  root.paint(*this, app);
  if (inspector_panel) {
    InspectorTakenOut taken(s);
    inspector_panel->paint(*this, app);
  }
  if (!s.element_id_stack.empty()) fatal("the element id stack is not empty after the roots' paint");

  std::vector<DeferredDraw> deferred = std::move(s.next().deferred_draws);
  s.next().deferred_draws.clear();
  for (size_t index : deferred_order(deferred, 0)) {
    DeferredDraw& draw = deferred[index];
    s.element_id_stack = draw.element_id_stack;
    s.element_id_paths.clear();
    s.next().dispatch_tree.set_active_node(draw.parent_node);
    PaintPosition start = paint_index();
    if (!draw.element) {
      reuse_paint(draw.paint_range);
    } else {
      with_rendered_view(draw.current_view, [&](Window& w) {
        return w.with_content_mask(draw.content_mask, [&](Window& ww) {
          return ww.with_rem_size(draw.rem_size, [&](Window& www) { draw.element->paint(www, app); });
        });
      });
    }
    draw.paint_range = {start, paint_index()};
  }
  s.next().deferred_draws = std::move(deferred);  // draws deferred while painting are dropped
  s.element_id_stack.clear();
  s.element_id_paths.clear();

  if (overlay) overlay->paint(*this, app);
  paint_inspector_highlight(app);
  if (build_a11y) {
    accessibility::TreeUpdate update = s.a11y.end_frame();
    if (is_a11y_active()) {
      MIRVO_DEBUG("zoda::window", "Sending a11y tree update: {} nodes", update.nodes.size());
      s.platform_window->a11y_tree_update(Box::make<accessibility::TreeUpdate>(std::move(update)));
    }
  }
  set_a11y_building(false);
}

void Window::set_prompt(std::optional<AnyView> prompt) {
  state_->prompt = std::move(prompt);
  refresh();
}

bool Window::has_prompt() const { return state_->prompt.has_value(); }

void Window::present() {
  detail::WindowState& s = *state_;
  profiler::journal::ForegroundTurnGuard turn;
  Instant t0 = time::monotonic_now();
  s.platform_window->draw(s.rendered().scene);
  Instant t1 = time::monotonic_now();
  // The first frames of the process, for the start-up timeline.
  static int presents_noted = 0;
  if (presents_noted < 24) support::log::startup_step("frame " + std::to_string(++presents_noted) + " presented");
  s.shared->needs_present = false;
  s.profiler->record_present(t0, t1, s.shared->active, !s.shared->next_frame_callbacks.empty());
}

}  // namespace zoda::window
