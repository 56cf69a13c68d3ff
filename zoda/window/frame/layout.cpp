// Layout requests through the window, positions in the frame being built, and the replay of a
// range of the rendered frame into the next one.
#include <utility>

#include "zoda/keymap/keymap.h"
#include "zoda/window/frame/device_pixels.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

namespace {

[[noreturn]] void no_layout_engine() { fatal("the window has no layout engine"); }
[[noreturn]] void range_outside() { fatal("a replayed range lies outside the rendered frame"); }

// An empty range is allowed, even at the very end. Checking `start` against `end` also keeps the
// callers' `end - start` from wrapping.
void check_range(size_t start, size_t end, size_t len) {
  if (start > end || end > len) range_outside();
}

// Appends copies of `from[start, end)` to `to`, growing it once.
template <class T>
void append_copies(std::vector<T>& to, const std::vector<T>& from, size_t start, size_t end) {
  check_range(start, end, from.size());
  to.reserve(to.size() + (end - start));
  // `to` and `from` must be different lists: growing `to` would invalidate iterators into itself.
  to.insert(to.end(), from.begin() + static_cast<ptrdiff_t>(start), from.begin() + static_cast<ptrdiff_t>(end));
}

// Moves `from[start, end)` onto `to`; the source slots are left empty.
template <class T>
void append_moved(std::vector<std::optional<T>>& to, std::vector<std::optional<T>>& from, size_t start, size_t end) {
  check_range(start, end, from.size());
  to.reserve(to.size() + (end - start));
  // Emptying the slots instead of erasing them keeps the indices of other recorded ranges valid. A
  // range can be moved only once, as a second replay would bring over empty entries.
  for (size_t i = start; i < end; ++i) to.push_back(std::exchange(from[i], std::nullopt));
}

}  // namespace

layout_engine::LayoutId Window::request_layout(const style::Style& style, std::span<const layout_engine::LayoutId> children,
                                               App&) {
  if (!state_->layout_engine) no_layout_engine();
  return state_->layout_engine->request_layout(style, rem_size(), scale_factor(), children);
}

layout_engine::LayoutId Window::request_measured_layout(const style::Style& style, layout_engine::MeasureCallback measure,
                                                        App&) {
  if (!state_->layout_engine) no_layout_engine();
  return state_->layout_engine->request_measured_layout(style, rem_size(), scale_factor(),
                                                        std::move(measure));
}

void Window::compute_layout(layout_engine::LayoutId id, Size<layout_engine::AvailableSpace> available, App& app) {
  if (!state_->layout_engine) no_layout_engine();
  // Lent out for the computation, so that measure callbacks may use the window; an engine put in
  // meanwhile is dropped, and the lent one comes back also when a measurement fails.
  struct PutBack {
    std::optional<layout_engine::LayoutEngine>& slot;
    std::optional<layout_engine::LayoutEngine> engine;
    ~PutBack() { slot = std::move(engine); }
  } lent{state_->layout_engine, std::exchange(state_->layout_engine, std::nullopt)};
  // While this runs the window's engine slot is empty, so a measure callback that calls
  // `request_layout` or `layout_bounds` on the window ends in the fatal error.
  lent.engine->compute_layout(id, available, scale_factor(), *this, app);
}

// The engine's bounds moved by the current element offset, which is first snapped to whole device
// pixels. At scale 2 an offset of 10.3 is 20.6 device pixels, snaps to 21 and comes back as 10.5.
Bounds<Pixels> Window::layout_bounds(layout_engine::LayoutId id) {
  if (!state_->layout_engine) no_layout_engine();
  float scale = scale_factor();
  Bounds<Pixels> bounds = state_->layout_engine->layout_bounds(id, scale);
  Point<Pixels> offset = element_offset();
  // Most elements sit at no offset: adding zero keeps the same result without snapping it.
  float dx = offset.x.value == 0.0f ? 0.0f : device_pixels::snap(offset.x.value, scale) / scale;
  float dy = offset.y.value == 0.0f ? 0.0f : device_pixels::snap(offset.y.value, scale) / scale;
  bounds.origin.x = bounds.origin.x + Pixels(dx);
  bounds.origin.y = bounds.origin.y + Pixels(dy);
  return bounds;
}

void Window::stretch_auto_size_to_fill(layout_engine::LayoutId id, Size<Pixels> size) {
  if (!state_->layout_engine) no_layout_engine();
  state_->layout_engine->stretch_auto_size_to_fill(id, size, scale_factor());
}

// The next frame takes over the focus only when the element holding it passes its handle here, or
// when `reuse_prepaint` replays it; `begin_element_frame` leaves it empty.
void Window::set_focus_handle(const FocusHandle& handle) {
  state_->next().dispatch_tree.set_focus_id(handle.id());
  if (state_->focus == handle.id()) state_->next().focus = handle.id();
}

dispatch::DispatchTree& Window::next_frame_dispatch_tree() { return state_->next().dispatch_tree; }
std::optional<FocusId> Window::next_frame_focus() const { return state_->next().focus; }
void Window::set_next_frame_focus(std::optional<FocusId> focus) { state_->next().focus = focus; }

// Has to run before the frame's elements request layout. It drops every layout, so a `LayoutId`
// from an earlier frame must not be used afterwards, and it empties the dispatch tree and focus
// that the elements then fill in.
void Window::begin_element_frame(bool build_a11y, App&) {
  if (!state_->layout_engine) no_layout_engine();
  state_->layout_engine->clear();
  state_->next().dispatch_tree.clear();
  state_->next().focus.reset();
  // Set on both paths, so a frame without accessibility does not inherit the flag from the one
  // before.
  set_a11y_building(build_a11y);
  if (build_a11y) a11y().begin_frame();
}

// ---- positions and replay

PrepaintPosition Window::prepaint_index() {
  Frame& next = state_->next();
  PrepaintPosition position;
  position.hitboxes = next.hitboxes.size();
  position.tooltip_requests = next.tooltip_requests.size();
  position.deferred_draws = next.deferred_draws.size();
  position.dispatch_nodes = next.dispatch_tree.len();
  position.accessed_element_states = next.accessed_element_states.size();
  position.line_layouts = line_layout_mark();
  return position;
}

PaintPosition Window::paint_index() {
  Frame& next = state_->next();
  PaintPosition position;
  position.scene = next.scene.paint_index();
  position.mouse_listeners = next.mouse_listeners.size();
  position.input_handlers = next.input_handlers.size();
  position.cursor_styles = next.cursor_styles.size();
  position.accessed_element_states = next.accessed_element_states.size();
  position.tab_stops = next.tab_stops.operations_len();
  position.line_layouts = line_layout_mark();
  return position;
}

// Brings the prepaint work of an unchanged part over from the rendered frame. The range must have
// been recorded while that frame was being built, since its positions index that frame's lists.
void Window::reuse_prepaint(const PrepaintRange& range) {
  detail::WindowState& s = *state_;
  Frame& next = s.next();
  Frame& rendered = s.rendered();
  // Copies keep their hitbox ids, so a replayed listener that holds an id from the rendered frame
  // still finds its hitbox.
  append_copies(next.hitboxes, rendered.hitboxes, range.start.hitboxes, range.end.hitboxes);
  append_moved(next.tooltip_requests, rendered.tooltip_requests, range.start.tooltip_requests,
               range.end.tooltip_requests);
  // The replay is given bare indices, so the range is checked before the call.
  check_range(range.start.accessed_element_states, range.end.accessed_element_states,
              rendered.accessed_element_states.size());
  replay_accessed_element_states(range.start.accessed_element_states, range.end.accessed_element_states);
  s.paint.text_system->line_layout_cache().reuse_layouts(range.start.line_layouts, range.end.line_layouts);
  check_range(range.start.dispatch_nodes, range.end.dispatch_nodes, rendered.dispatch_tree.len());
  // Has to come before the deferred draws, whose parent indices are shifted by what it returns.
  ReusedDispatchRange reused = next.dispatch_tree.reuse_subtree(
      {range.start.dispatch_nodes, range.end.dispatch_nodes}, rendered.dispatch_tree, s.focus);
  // Stands in for the `set_focus_handle` call that a reused element does not make.
  if (reused.contains_focus) next.focus = s.focus;

  // Deferred draws travel without their element; the draw replays their ranges.
  check_range(range.start.deferred_draws, range.end.deferred_draws, rendered.deferred_draws.size());
  next.deferred_draws.reserve(next.deferred_draws.size() + (range.end.deferred_draws - range.start.deferred_draws));
  for (size_t i = range.start.deferred_draws; i < range.end.deferred_draws; ++i) {
    DeferredDraw copy = rendered.deferred_draws[i].copy_without_element();
    // The nodes sit at other indices in the new tree. If the old range starts at 10 and the new
    // one at 4, parent 12 becomes 12 + 4 - 10 = 6. Adding first keeps the step in between from
    // going below zero.
    copy.parent_node = copy.parent_node + reused.new_range.start - reused.old_range.start;
    next.deferred_draws.push_back(std::move(copy));
  }
}

// The counterpart of `reuse_prepaint` for paint work, with the same demand on the range. Cursor
// styles are copied, but input handlers and mouse listeners are moved, so the rendered frame no
// longer has them afterwards.
void Window::reuse_paint(const PaintRange& range) {
  Frame& next = state_->next();
  Frame& rendered = state_->rendered();
  append_copies(next.cursor_styles, rendered.cursor_styles, range.start.cursor_styles, range.end.cursor_styles);
  append_moved(next.input_handlers, rendered.input_handlers, range.start.input_handlers, range.end.input_handlers);
  append_moved(next.mouse_listeners, rendered.mouse_listeners, range.start.mouse_listeners, range.end.mouse_listeners);
  check_range(range.start.accessed_element_states, range.end.accessed_element_states,
              rendered.accessed_element_states.size());
  replay_accessed_element_states(range.start.accessed_element_states, range.end.accessed_element_states);
  check_range(range.start.tab_stops, range.end.tab_stops, rendered.tab_stops.operations_len());
  // Tab stops are replayed as recorded operations, not copied as a finished list. `subspan` does
  // not check its arguments, hence the check before it.
  next.tab_stops.replay(rendered.tab_stops.operations().subspan(range.start.tab_stops,
                                                               range.end.tab_stops - range.start.tab_stops));
  // These are the layouts between the paint marks; those made during prepaint come over in
  // `reuse_prepaint`.
  state_->paint.text_system->line_layout_cache().reuse_layouts(range.start.line_layouts, range.end.line_layouts);
  // The scene's own index is its length here, so the end may equal it but not pass it.
  check_range(range.start.scene, range.end.scene, rendered.scene.paint_index());
  next.scene.replay(range.start.scene, range.end.scene, rendered.scene);
}

// Drops the prepaint work done since `position` was taken in this same frame, for example to
// prepaint an element again. Paint lists are not touched, so it belongs before painting.
void Window::truncate_to(const PrepaintPosition& position) {
  Frame& next = state_->next();
  // The minimum makes this only ever shrink the list; a larger position would otherwise add
  // default-made hitboxes.
  next.hitboxes.resize(std::min(next.hitboxes.size(), position.hitboxes));
  next.tooltip_requests.resize(std::min(next.tooltip_requests.size(), position.tooltip_requests));
  // Here the minimum keeps the iterator inside the list, so a position at or past the end erases
  // nothing.
  next.deferred_draws.erase(next.deferred_draws.begin() +
                                static_cast<ptrdiff_t>(std::min(next.deferred_draws.size(), position.deferred_draws)),
                            next.deferred_draws.end());
  next.accessed_element_states.resize(std::min(next.accessed_element_states.size(), position.accessed_element_states));
  next.dispatch_tree.truncate(position.dispatch_nodes);
  state_->paint.text_system->line_layout_cache().truncate_layouts(position.line_layouts);
}

// Both `prepaint_index` and `paint_index` take their mark through here, so taking a position can
// itself empty the cache.
text_system::LineLayoutMark Window::line_layout_mark() {
  // A changed font generation empties the cache first: marks of older fonts would mean nothing.
  text_system::LineLayoutCache& cache = state_->paint.text_system->line_layout_cache();
  cache.clear_if_font_generation_changed();
  return cache.current_mark();
}

// The element is drawn after the surrounding stacks have been unwound, so the text styles, element
// ids, view and rem size of this moment are stored with it. Call it while a view is being rendered
// and a dispatch node is open; otherwise it is fatal.
void Window::defer_draw(AnyElement element, Point<Pixels> absolute_offset, uint64_t priority,
                        std::optional<scene::ContentMask<Pixels>> content_mask) {
  detail::WindowState& s = *state_;
  if (s.rendered_entity_stack.empty()) fatal("defer_draw called outside of a view");
  std::optional<DispatchNodeIndex> parent = s.next().dispatch_tree.active_node_index();
  if (!parent) fatal("defer_draw called outside of a dispatch node");
  DeferredDraw draw;
  draw.text_style_stack = s.text_style_stack;
  draw.current_view = s.rendered_entity_stack.back();
  draw.priority = priority;
  // An index into the tree of the frame being built; when the draw is replayed into a later frame,
  // `reuse_prepaint` moves it to the new tree.
  draw.parent_node = *parent;
  draw.element_id_stack = s.element_id_stack;
  draw.element = std::move(element);
  draw.absolute_offset = absolute_offset;
  draw.content_mask = content_mask;
  draw.rem_size = rem_size();
  s.next().deferred_draws.push_back(std::move(draw));
}

// There is one slot: a later request replaces an earlier one, and `take_autoscroll` empties it.
void Window::request_autoscroll(const Bounds<Pixels>& bounds) { state_->requested_autoscroll = bounds; }
std::optional<Bounds<Pixels>> Window::take_autoscroll() { return std::exchange(state_->requested_autoscroll, std::nullopt); }

// The hitbox keeps the content mask in force now, so call it while the element's own clipping is
// set. Every call uses up a new id, and two hitboxes with equal bounds stay distinct.
Hitbox Window::insert_hitbox(const Bounds<Pixels>& bounds, HitboxMode mode) {
  Hitbox hitbox{state_->next_hitbox_id++, bounds, content_mask(), mode};
  state_->next().hitboxes.push_back(hitbox);
  return hitbox;
}

uint64_t Window::set_tooltip(AnyView view, Point<Pixels> mouse_position,
                             Callback<bool(const Bounds<Pixels>& bounds, Window& window, App& app)> check) {
  uint64_t id = state_->next_tooltip_id++;
  // Stored as an optional so that `reuse_prepaint` can move the request, with its callback, out of
  // the rendered frame.
  state_->next().tooltip_requests.emplace_back(TooltipRequest{id, std::move(view), mouse_position, std::move(check)});
  return id;
}

std::optional<std::pair<Bounds<Pixels>, uint64_t>> Window::tooltip_bounds() const { return state_->tooltip_bounds; }

const HitTest& Window::mouse_hit_test() const { return state_->mouse_hit_test; }
Point<Pixels> Window::mouse_position() const { return state_->mouse_position; }

void Window::set_window_cursor_style(style::CursorStyle style) {
  // Goes into the same list that `paint_index` measures, so a call made within a recorded paint
  // range is replayed with it.
  state_->next().cursor_styles.push_back(CursorRequest{std::nullopt, style});
}

}  // namespace zoda::window
