// The selection of read-only text in one window: its two ends, the participants registered this
// frame, the edge auto-scroll of a drag and the touch handles. One entity per window; every
// operation runs in an update of it on the UI thread, except `existing` and the idle registration,
// which go through a shared read.
//
// Operations that clear participants hand their clear handlers back; the caller runs them with
// `dispatch_clear_handlers` once its own update has ended, because they update other entities.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/base/auto_scroll/auto_scroll.h"
#include "kit/base/text_selection/types.h"
#include "zoda/app/context.h"
#include "zoda/base/rc.h"
#include "zoda/platform/input.h"

namespace dedo_rive::text_selection {

using SelectionContext = zoda::Context<WindowSelectionState>;

// The touch part of the state.
struct TouchSelection {
  std::unordered_map<EntityId, std::vector<Bounds<Pixels>>, zoda::app::entity_map::EntityIdHash>
      participant_handle_hit_areas;
  Point<Pixels> grab_offset;
  std::optional<SelectionEdge> dragged_edge;
  // The last handle geometry, kept while an edge is dragged.
  std::optional<TouchSelectionHandles> cached_handles;
  bool handles_visible = false;
  bool handles_settled = false;
};

struct AutoScrollProbe {
  std::optional<std::pair<Bounds<Pixels>, Point<Pixels>>> seen;  // the anchor's bounds and offset
  uint8_t unchanged_ticks = 0;
};

struct WindowSelectionState {
  std::optional<SelectionEndpoint> anchor;
  std::optional<SelectionEndpoint> focus;
  std::optional<SelectionEndpoint> pending_anchor;
  TouchSelection touch;
  AutoScrollProbe auto_scroll_probe;
  AutoScroll auto_scroll;
  std::optional<Point<Pixels>> auto_scroll_point;
  // The pointer of the drag update that set it, and the pointer of the mouse drag: the synthetic
  // wheel events move the window's mouse position to `auto_scroll_point`, so the drag goes on
  // from where the pointer really is.
  std::optional<Point<Pixels>> auto_scroll_pointer;
  std::optional<Point<Pixels>> drag_pointer;
  // Participants register from their paint code through a shared read of the state, hence the cell.
  std::unique_ptr<zoda::RefCell<ParticipantMap>> participants = std::make_unique<zoda::RefCell<ParticipantMap>>();
  uint64_t scope = 0;
  // Advanced by every frame finish; the quiet finish does so through a shared read, so that an
  // idle window leases nothing.
  mutable uint64_t frame = 0;
  EntityId entity_id;
  // The window the state belongs to, for the synthetic wheel events of auto-scroll.
  std::optional<WindowId> window_id;
  bool dragging = false;
  bool touched_text = false;
  bool needs_rehit = false;
  bool mouse_down_prepared = false;
  mutable bool finish_scheduled = false;
  // A gesture ended with a selection: its text goes to the primary selection once the
  // participants painted it.
  bool primary_pending = false;
  // Entity updates of the state, counted (the idle paths make none).
  uint64_t update_count = 0;

  // ---- finding the state (window_state.cpp)
  static zoda::Entity<WindowSelectionState> acquire(WindowId window, App& app);
  static std::optional<zoda::Entity<WindowSelectionState>> existing(WindowId window, const App& app);

  // No ends, no drag, no pending re-hit and no handles: registrations skip the entity update.
  bool is_idle() const;
  // The registration step of a busy state (the idle path is `TextSelectionHandle::register`).
  void register_participant(const zoda::Entity<SelectableTextState>& participant,
                            std::shared_ptr<TextSelectionRegistration> registration, SelectionContext& cx);
  // Drops the entries whose participant is gone.
  void prune(const App& app);

  // ---- snapshots and frames (window_state.cpp)
  std::optional<SelectionSnapshot> snapshot(const App& app) const;
  void publish_snapshots(App& app);
  ClearHandlers finish_frame(App& app);
  bool finish_frame_quietly(const App& app) const;
  // Repeats the drag's hit test at the mouse when the anchor's participant moved; answers whether
  // it did.
  bool pending_rehit(Window& window, SelectionContext& cx);
  ClearHandlers clear_state(SelectionContext& cx);
  // Runs the endpoints' content-key resolvers outside any update of the state, then stores keys.
  static void resolve_content_keys(const zoda::Entity<WindowSelectionState>& state, App& app);
  // The end-of-frame finish the layer defers: quiet when nothing is selected.
  static void finish_frame_deferred(const zoda::WeakEntity<WindowSelectionState>& state, Window& window, App& app);

  // ---- pointer gestures (mouse.cpp)
  SelectionEndpoint endpoint(Window* window, const App& app, Point<Pixels> point);
  ClearHandlers prepare_for_mouse_down(bool extend, SelectionContext& cx);
  void begin_in_window(bool extend, Window* window, SelectionContext& cx, Point<Pixels> point);
  void update_in_window(Window* window, SelectionContext& cx, Point<Pixels> point);
  void select_at(uint32_t click_count, Window* window, SelectionContext& cx, Point<Pixels> point);
  void end(SelectionContext& cx);
  void stop_anchor_auto_scroll(App& app);
  std::optional<std::pair<zoda::Entity<SelectableTextState>, std::shared_ptr<const TextSelectionRegistration>>>
  anchor_registration(const App& app) const;
  // One 16 ms tick of window-level edge auto-scroll; always asks to continue.
  bool update_auto_scroll(float delta, SelectionContext& cx);

  // ---- touch (touch.cpp)
  void touch_changed(App& app);
  std::optional<TouchSelectionHandles> touch_selection(const App& app);
  std::vector<TouchHandle> touch_handles_of(EntityId participant, const App& app) const;
  void begin_edge_drag(SelectionEdge edge, Window* window, SelectionContext& cx, Point<Pixels> touch_point);
  void update_edge_drag(Window* window, SelectionContext& cx, Point<Pixels> touch_point);
  // Gesture ends: a handle released, a long press ended, a touch multi-tap selected.
  void end_edge_drag(SelectionContext& cx);
  void show_handles_for_touch(SelectionContext& cx);
  // A touch scroll while handles show: unsettled while it moves, settled when it ends.
  void touch_scroll(zoda::platform::input::TouchPhase phase, App& app);
  // Whether `point` lies on a visible touch handle's hit area.
  bool hits_touch_handle(Point<Pixels> point) const;

  // ---- helpers shared by the operations
  // The window position of an endpoint while its participant is registered and alive.
  std::optional<Point<Pixels>> resolve(const SelectionEndpoint& endpoint, const App& app) const;
  // Clears every live participant (or the given ones) and collects their clear handlers.
  ClearHandlers clear_participants(const std::vector<zoda::Entity<SelectableTextState>>& participants, App& app);
  std::vector<zoda::Entity<SelectableTextState>> live_participants(const App& app) const;
  // The shared reset of a press preparation and of clearing.
  ClearHandlers reset_selection(App& app);
};

// Every update of the state goes through here, so that tests can count them.
template <class F>
decltype(auto) update_selection(const zoda::Entity<WindowSelectionState>& state, App& app, F&& f) {
  return state.update(app, [&](WindowSelectionState& s, SelectionContext& cx) -> decltype(auto) {
    ++s.update_count;
    return f(s, cx);
  });
}

}  // namespace dedo_rive::text_selection

namespace dedo_rive {
using text_selection::WindowSelectionState;
}
