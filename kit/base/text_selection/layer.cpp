/*
 * Connects mouse, touch and wheel input to the text selection of one window. `prepaint` finds the
 * window's selection state and enters it in the registry; `paint` registers the handlers and
 * schedules the end-of-frame work. A press is prepared in the capture phase and begins a selection
 * in the bubble phase, unless it has been claimed in between. Moves extend the selection, and the
 * end of a drag may offer its text as the primary selection. The handlers change the state through
 * `update_selection`, and content keys are resolved after the update has returned.
 */
#include "kit/base/text_selection/layer.h"

#include "kit/base/global_state.h"
#include "kit/base/text_selection/participant.h"
#include "kit/base/text_selection/window_state_internal.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"
#include "zoda/platform/input.h"
#include "zoda/style/style.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/input/dispatch_phase.h"
#include "zoda/window/window.h"
#include "zoda/window/window_handles.h"

namespace dedo_rive::text_selection {

using zoda::Entity;
using zoda::WeakEntity;
using zoda::window::DispatchPhase;
namespace input = zoda::platform::input;

namespace {

using State = Entity<WindowSelectionState>;

// One update of the state, then the content keys of what it moved.
template <class F>
void tl_update_and_resolve(const State& state, App& app, F&& f) {
  update_selection(state, app, std::forward<F>(f));
  WindowSelectionState::resolve_content_keys(state, app);
}

// A gesture ended: when it left a selection, its text becomes the primary selection once painted.
void tl_offer_primary(WindowSelectionState& s, const App& app) {
  // Without a snapshot the flag keeps its value, so an offer still pending from an earlier gesture
  // is not withdrawn here.
  if (s.snapshot(app)) s.primary_pending = true;
}

void tl_on_mouse_down(const State& state, const input::MouseDownEvent& event, DispatchPhase phase, Window& window,
                      App& app) {
  if (event.button != input::MouseButton::Left) return;
  // A press on a handle is left alone in both phases, so it neither clears the selection nor
  // starts another.
  if (state.read(app).hits_touch_handle(event.position)) return;
  const bool shift = event.modifiers.shift;
  if (phase == DispatchPhase::Capture) {
    // A claim lasts for one press: it is reset in the capture phase and read in the bubble phase,
    // after a handler in between may have set it.
    app.default_global<GlobalState>().press_claimed = false;
    ClearHandlers handlers = update_selection(state, app, [&](WindowSelectionState& s, SelectionContext& cx) {
      // The release resets this flag, so a press that comes through here twice is prepared once.
      if (s.mouse_down_prepared) return ClearHandlers{};
      s.mouse_down_prepared = true;
      // Shift counts with a single click; a double click with shift held is prepared like a plain
      // one.
      return s.prepare_for_mouse_down(event.click_count == 1 && shift, cx);
    });
    // The handlers are handed out of the update and run after it, not while the state is being
    // changed.
    dispatch_clear_handlers(std::move(handlers), app);
    return;
  }
  const GlobalState* global = app.try_global<GlobalState>();
  const bool claimed = global && global->press_claimed;
  if (event.click_count == 0) return;
  if (event.click_count == 1) {
    if (claimed) {
      // A claimed single press drops the pending anchor, while a claimed multiple click changes
      // nothing here.
      update_selection(state, app, [](WindowSelectionState& s, SelectionContext&) { s.pending_anchor.reset(); });
      return;
    }
    tl_update_and_resolve(state, app, [&](WindowSelectionState& s, SelectionContext& cx) {
      if (s.dragging) return;
      s.begin_in_window(shift, &window, cx, event.position);
      // Kept for the wheel handler, which extends the selection to this place when the content
      // scrolls before the pointer has moved.
      s.drag_pointer = event.position;
    });
    return;
  }
  if (claimed) return;
  const bool touch = GlobalState::is_touch_press(app);
  tl_update_and_resolve(state, app, [&](WindowSelectionState& s, SelectionContext& cx) {
    s.select_at(event.click_count, &window, cx, event.position);
    if (touch) s.show_handles_for_touch(cx);
    tl_offer_primary(s, cx.app());
  });
}

void tl_on_long_press(const State& state, const input::LongPressEvent& event, Window& window, App& app) {
  const EntityId id = state.entity_id();
  if (event.phase == input::TouchPhase::Started) {
    if (window.default_prevented() || state.read(app).hits_touch_handle(event.start)) return;
    // The place is tested before anything is cleared, so a long press off the text leaves the old
    // selection alone and the event free for others.
    const SelectionEndpoint e = update_selection(state, app, [&](WindowSelectionState& s, SelectionContext& cx) {
      return s.endpoint(&window, cx.app(), event.start);
    });
    if (!e.on_text) return;
    app.default_global<GlobalState>().press_claimed = false;
    dispatch_clear_handlers(update_selection(state, app,
                                             [](WindowSelectionState& s, SelectionContext& cx) {
                                               return s.prepare_for_mouse_down(false, cx);
                                             }),
                            app);
    const bool selected = update_selection(state, app, [&](WindowSelectionState& s, SelectionContext& cx) {
      // A long press selects as a double click does. No anchor afterwards means that nothing was
      // selected, and the event is not consumed.
      s.select_at(2, &window, cx, event.start);
      return s.anchor.has_value();
    });
    if (!selected) return;
    // Ownership is taken only once something is selected. The later phases check it, so the moves
    // and the end of a long press owned by something else are ignored here.
    window.set_long_press_owner(id);
    window.prevent_default();
    app.stop_propagation();
    WindowSelectionState::resolve_content_keys(state, app);
    return;
  }
  if (window.long_press_owner() != id) return;
  update_selection(state, app, [&](WindowSelectionState& s, SelectionContext& cx) {
    if (event.phase == input::TouchPhase::Moved) {
      // From the first move the press counts as a drag, so the wheel handler extends it too.
      s.dragging = true;
      s.drag_pointer = event.position;
      s.update_in_window(&window, cx, event.position);
      return;
    }
    // Any phase other than a start or a move comes here and closes the gesture.
    s.end(cx);
    s.show_handles_for_touch(cx);
    tl_offer_primary(s, cx.app());
  });
  window.prevent_default();
  app.stop_propagation();
  WindowSelectionState::resolve_content_keys(state, app);
}

}  // namespace

std::pair<zoda::layout_engine::LayoutId, TextSelectionLayer::RequestLayoutState> TextSelectionLayer::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  // A default style and no children: the layer's work is done by the handlers that `paint`
  // registers.
  return {window.request_layout(zoda::style::Style{}, {}, app), {}};
}

TextSelectionLayer::PrepaintState TextSelectionLayer::prepaint(const zoda::GlobalElementId* id,
                                                               const zoda::inspector::InspectorElementId*,
                                                               Bounds<Pixels>, RequestLayoutState&, Window& window,
                                                               App& app) {
  app.default_global<GlobalState>().paint_order = 1;
  // The state is kept from frame to frame under this id, so the layer cannot work without one.
  if (!id) zoda::fatal("TextSelection has a stable element id");
  const WindowId window_id = window.window_id();
  State state = window.with_element_state<State>(*id, [&](std::optional<State> kept, Window&) {
    State s = kept ? std::move(*kept) : WindowSelectionState::acquire(window_id, app);
    // One handle is kept with the element for the next frame, the other is returned for this one.
    return std::pair(s, s);
  });
  auto& states = app.default_global<SelectionStateRegistry>().states;
  auto it = states.find(window_id);
  // The registry holds a weak handle, so it does not keep the state alive. The entry is written
  // again when it is missing or names another entity.
  if (it == states.end() || it->second.entity_id() != state.entity_id()) {
    states.insert_or_assign(window_id, state.downgrade());
  }
  return state;
}

void TextSelectionLayer::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                               Bounds<Pixels>, RequestLayoutState&, PrepaintState& state, Window& window, App& app) {
  const WeakEntity<WindowSelectionState> weak = state.downgrade();
  const WindowSelectionState& s = state.read(app);
  // While the flag is set, painting again queues no second end-of-frame call. That call and the
  // handlers below hold the state weakly and do not prolong its life.
  if (!s.finish_scheduled) {
    s.finish_scheduled = true;
    window.defer(app, [weak](Window& w, App& a) { WindowSelectionState::finish_frame_deferred(weak, w, a); });
  }

  // 1: the primary press, both phases.
  window.on_mouse_event<input::MouseDownEvent>(
      [weak](const input::MouseDownEvent& event, DispatchPhase phase, Window& w, App& a) {
        if (event.button != input::MouseButton::Left) return;
        if (std::optional<State> st = weak.upgrade()) tl_on_mouse_down(*st, event, phase, w, a);
      });
  // 2: the start of every touch, so that a following click counts as a touch press.
  window.on_mouse_event<input::TouchDragEvent>(
      [](const input::TouchDragEvent& event, DispatchPhase phase, Window&, App& a) {
        if (phase == DispatchPhase::Capture && event.phase == input::TouchPhase::Started) GlobalState::note_touch(a);
      });
  // 3: the long press.
  window.on_mouse_event<input::LongPressEvent>(
      [weak](const input::LongPressEvent& event, DispatchPhase phase, Window& w, App& a) {
        if (phase != DispatchPhase::Bubble) return;
        if (std::optional<State> st = weak.upgrade()) tl_on_long_press(*st, event, w, a);
      });
  // 4: a touch dragging a handle.
  window.on_mouse_event<input::TouchDragEvent>(
      [weak](const input::TouchDragEvent& event, DispatchPhase phase, Window& w, App& a) {
        if (phase != DispatchPhase::Bubble || event.phase == input::TouchPhase::Started) return;
        std::optional<State> st = weak.upgrade();
        if (!st || !st->read(a).touch.dragged_edge) return;
        a.stop_propagation();
        tl_update_and_resolve(*st, a, [&](WindowSelectionState& s, SelectionContext& cx) {
          if (event.phase == input::TouchPhase::Moved) {
            s.update_edge_drag(&w, cx, event.position);
          } else {
            // Starts were turned away above and moves are handled before this, so any other phase
            // ends the handle's drag.
            s.end_edge_drag(cx);
            tl_offer_primary(s, cx.app());
          }
        });
      });
  // 5: the mouse dragging a handle.
  window.on_mouse_event<input::MouseMoveEvent>(
      [weak](const input::MouseMoveEvent& event, DispatchPhase phase, Window& w, App& a) {
        if (phase != DispatchPhase::Bubble || event.pressed_button != input::MouseButton::Left) return;
        std::optional<State> st = weak.upgrade();
        if (!st || !st->read(a).touch.dragged_edge) return;
        tl_update_and_resolve(*st, a, [&](WindowSelectionState& s, SelectionContext& cx) {
          s.update_edge_drag(&w, cx, event.position);
        });
      });
  // 6: a handle released by the mouse.
  window.on_mouse_event<input::MouseUpEvent>(
      [weak](const input::MouseUpEvent& event, DispatchPhase phase, Window&, App& a) {
        if (phase != DispatchPhase::Bubble || event.button != input::MouseButton::Left) return;
        std::optional<State> st = weak.upgrade();
        if (!st) return;
        update_selection(*st, a, [&](WindowSelectionState& s, SelectionContext& cx) {
          // Without a held handle the release changes nothing here; an ordinary drag is ended by
          // handler 8.
          if (!s.touch.dragged_edge) return;
          s.end_edge_drag(cx);
          tl_offer_primary(s, cx.app());
        });
      });
  // 7: a drag moving.
  window.on_mouse_event<input::MouseMoveEvent>(
      [weak](const input::MouseMoveEvent& event, DispatchPhase phase, Window& w, App& a) {
        if (phase != DispatchPhase::Bubble) return;
        std::optional<State> st = weak.upgrade();
        if (!st || !st->read(a).dragging) return;
        tl_update_and_resolve(*st, a, [&](WindowSelectionState& s, SelectionContext& cx) {
          // A held handle is moved by handler 5; going on here would apply the same move a second
          // time.
          if (s.touch.dragged_edge) return;
          s.drag_pointer = event.position;
          s.update_in_window(&w, cx, event.position);
        });
      });
  // 8: every release ends the press and its drag.
  window.on_mouse_event<input::MouseUpEvent>(
      [weak](const input::MouseUpEvent&, DispatchPhase phase, Window&, App& a) {
        // Taken in the capture phase and for any button, so a release that is stopped while
        // bubbling still ends the press.
        if (phase != DispatchPhase::Capture) return;
        std::optional<State> st = weak.upgrade();
        if (!st) return;
        update_selection(*st, a, [&](WindowSelectionState& s, SelectionContext& cx) {
          s.mouse_down_prepared = false;
          // Read before `end` closes the drag. A plain click did not drag, so it offers nothing.
          const bool was_dragging = s.dragging;
          s.end(cx);
          if (was_dragging) tl_offer_primary(s, cx.app());
        });
      });
  // 9: the wheel: content scrolled under a still pointer while dragging; a touch scroll while
  // handles show.
  window.on_mouse_event<input::ScrollWheelEvent>(
      [weak](const input::ScrollWheelEvent& event, DispatchPhase phase, Window& w, App& a) {
        std::optional<State> st = weak.upgrade();
        if (!st) return;
        const WindowSelectionState& s = st->read(a);
        if (phase == DispatchPhase::Bubble && s.dragging) {
          tl_update_and_resolve(*st, a, [&](WindowSelectionState& ws, SelectionContext& cx) {
            // A held handle uses the pointer moved by the grab offset: (100, 50) with an offset of
            // (0, -8) gives (100, 42). Otherwise the last drag position is used, or the mouse
            // position when there is none.
            Point<Pixels> at = w.mouse_position();
            if (ws.touch.dragged_edge) {
              at = detail::add(at, ws.touch.grab_offset);
            } else if (ws.drag_pointer) {
              at = *ws.drag_pointer;
            }
            ws.update_in_window(&w, cx, at);
          });
        } else if (phase == DispatchPhase::Capture && s.touch.handles_visible) {
          // This can run during a drag as well, since the branch above asks for the bubble phase.
          update_selection(*st, a, [&](WindowSelectionState& ws, SelectionContext& cx) {
            ws.touch_scroll(event.touch_phase, cx.app());
          });
        }
      });
}

}  // namespace dedo_rive::text_selection
