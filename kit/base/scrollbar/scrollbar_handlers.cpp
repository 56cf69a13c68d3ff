// The scrollbar's pointer and touch handlers. Each reads what the frame last painted showed of its
// bar, changes the state in one update of the state entity and notifies the owning view when it
// changed anything. All act in the bubble phase only.
#include <optional>

#include "kit/base/scrollbar/scrollbar_internal.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/async/executor.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"

namespace dedo_rive::scrollbar::detail {

namespace {

using zoda::App;
using zoda::Window;
using zoda::app::context::Context;
using zoda::window::DispatchPhase;

// What one handler needs of the last paint, copied out so that nothing stays borrowed while the
// handle runs.
struct PaintedBar {
  SharedScrollbarHandle handle;
  zoda::EntityId view;
  AxisLayout bar;
  Bounds<Pixels> bounds;
  ScrollbarMode mode = ScrollbarMode::Scrolling;
  Duration interval;
};

std::optional<PaintedBar> painted_bar(const ScrollbarSlot& slot, uint8_t index) {
  zoda::Ref<PaintedScrollbar> painted = slot.painted.borrow();
  if (index >= painted->axes.size() || !painted->handle) return std::nullopt;
  return PaintedBar{painted->handle, painted->view, painted->axes[index], painted->bounds, painted->mode,
                    painted->notify_interval};
}

Instant clock_now(App& app) { return app.background_executor().now(); }

// Runs `f(bar, state, cx)` in one update of the state, with what the last paint showed of the bar.
template <class F>
void with_bar(const ScrollbarSlot& slot, uint8_t index, App& app, F&& f) {
  std::optional<PaintedBar> bar = painted_bar(slot, index);
  if (!bar) return;
  slot.state.update(app, [&](ScrollbarState& s, Context<ScrollbarState>& cx) { f(*bar, s, cx); });
}

// Moves the handle to the offset the drag rule gives for the pointer; the current offset stays
// when the thumb cannot travel. Answers whether the offset changed.
bool drag_to(const PaintedBar& p, const ScrollbarState& s, Pixels pointer, bool only_if_changed) {
  const Point<Pixels> current = p.handle->offset();
  const ScrollbarAxis axis = p.bar.axis;
  const std::optional<Pixels> target = dragged_offset(p.bar.active_geometry, pointer, along(s.drag_grab, axis));
  const Point<Pixels> next = target ? with_along(current, axis, *target) : current;
  const bool changed = next != current;
  if (changed || !only_if_changed) p.handle->set_offset(next);
  return changed;
}

// The thumb is taken at `position`: the grab is remembered and the drag begins.
void grab_thumb(const PaintedBar& p, ScrollbarState& s, Point<Pixels> position, Instant now) {
  const ScrollbarAxis axis = p.bar.axis;
  s.drag_grab = with_along(s.drag_grab, axis, along(position, axis) - along(p.bar.thumb_hit_bounds.origin, axis));
  p.handle->start_drag();
  s.dragging = axis;
  s.bump_drag_generation();
  s.last_notify = now;
}

// The drag is over: the handle is told, and the bar counts as just used.
void release_thumb(const PaintedBar& p, ScrollbarState& s, Instant now) {
  p.handle->end_drag();
  s.last_activity = now;
  s.bump_drag_generation();
  s.dragging.reset();
}

void on_wheel(const ScrollbarSlot& slot, uint8_t index, const zoda::ScrollWheelEvent& event, App& app) {
  with_bar(slot, index, app, [&](const PaintedBar& p, ScrollbarState& s, Context<ScrollbarState>& cx) {
    if (!p.bounds.contains(event.position)) return;
    const Point<Pixels> offset = p.handle->offset();
    if (!finite(offset) || offset == s.last_offset) return;
    s.last_activity = clock_now(cx.app());
    s.last_offset = offset;
    cx.app().notify(p.view);
  });
}

void on_mouse_down(const ScrollbarSlot& slot, uint8_t index, const zoda::MouseDownEvent& event, App& app) {
  with_bar(slot, index, app, [&](const PaintedBar& p, ScrollbarState& s, Context<ScrollbarState>& cx) {
    if (!p.bar.track_bounds.contains(event.position)) return;
    app.stop_propagation();
    const ScrollbarAxis axis = p.bar.axis;
    const Pixels pointer = along(event.position, axis);
    if (p.bar.thumb_hit_bounds.contains(event.position)) {
      grab_thumb(p, s, event.position, clock_now(cx.app()));
      (void)drag_to(p, s, pointer, false);
    } else {
      // The thumb's centre jumps to the pointer.
      const Point<Pixels> current = p.handle->offset();
      const std::optional<Pixels> target = centred_offset(p.bar.geometry, pointer);
      p.handle->set_offset(target ? with_along(current, axis, *target) : current);
    }
    cx.app().notify(p.view);
  });
}

void on_mouse_move(const ScrollbarSlot& slot, uint8_t index, const zoda::MouseMoveEvent& event, Window& window,
                   App& app) {
  with_bar(slot, index, app, [&](const PaintedBar& p, ScrollbarState& s, Context<ScrollbarState>& cx) {
    const ScrollbarAxis axis = p.bar.axis;
    const Instant now = clock_now(cx.app());
    const bool shown = p.bar.target_visible || p.bar.opacity > 0;
    const bool hover_mode = p.mode == ScrollbarMode::Hover;
    bool hover_changed = false;

    if (p.bar.track_bounds.contains(event.position) && (hover_mode || shown)) {
      hover_changed = s.hovered_track != axis;
      s.hovered_track = axis;
      s.last_activity = now;
    } else if (!p.bar.track_bounds.contains(event.position) && s.hovered_track == axis) {
      s.hovered_track.reset();
      s.last_activity = now;
      hover_changed = true;
    }

    if (p.bar.thumb_hit_bounds.contains(event.position) && (hover_mode || shown)) {
      hover_changed = hover_changed || s.hovered_thumb != axis;
      s.hovered_thumb = axis;
      if (s.dragging || p.bar.opacity > 0) s.last_activity = now;
    } else if (!p.bar.thumb_hit_bounds.contains(event.position) && s.hovered_thumb == axis) {
      s.hovered_thumb.reset();
      hover_changed = true;
    }

    if (s.dragging == axis && event.pressed_button == zoda::MouseButton::Left) {
      app.stop_propagation();
      const bool moved = drag_to(p, s, along(event.position, axis), true);
      if (moved || hover_changed) s.notify_drag(now, p.interval, p.view, window, cx);
    } else if (hover_changed) {
      cx.app().notify(p.view);
    }
  });
}

void on_mouse_up(const ScrollbarSlot& slot, uint8_t index, const zoda::MouseUpEvent& event, App& app) {
  with_bar(slot, index, app, [&](const PaintedBar& p, ScrollbarState& s, Context<ScrollbarState>& cx) {
    if (s.dragging != p.bar.axis) return;
    (void)drag_to(p, s, along(event.position, p.bar.axis), false);
    release_thumb(p, s, clock_now(cx.app()));
    cx.app().notify(p.view);
  });
}

void on_touch_drag(const ScrollbarSlot& slot, uint8_t index, const zoda::TouchDragEvent& event, Window& window,
                   App& app) {
  with_bar(slot, index, app, [&](const PaintedBar& p, ScrollbarState& s, Context<ScrollbarState>& cx) {
    const ScrollbarAxis axis = p.bar.axis;
    const Instant now = clock_now(cx.app());
    const Pixels pointer = along(event.position, axis);
    // Whatever this bar does with the touch, it keeps it.
    auto claim = [&] {
      window.prevent_default();
      app.stop_propagation();
    };
    switch (event.phase) {
      case zoda::TouchPhase::Started:
        if (!(p.bar.target_visible || p.bar.opacity > 0) || window.default_prevented() ||
            !p.bar.thumb_hit_bounds.contains(event.position))
          return;
        grab_thumb(p, s, event.position, now);
        (void)drag_to(p, s, pointer, false);
        claim();
        cx.app().notify(p.view);
        return;
      case zoda::TouchPhase::Moved:
        if (s.dragging != axis) return;
        (void)drag_to(p, s, pointer, false);
        claim();
        s.notify_drag(now, p.interval, p.view, window, cx);
        return;
      case zoda::TouchPhase::Ended:
        if (s.dragging != axis) return;
        (void)drag_to(p, s, pointer, false);
        release_thumb(p, s, now);
        claim();
        cx.app().notify(p.view);
        return;
      case zoda::TouchPhase::Cancelled:
        if (s.dragging != axis) return;
        release_thumb(p, s, now);
        cx.app().notify(p.view);
        return;
    }
  });
}

}  // namespace

void register_handlers(const zoda::Rc<ScrollbarSlot>& shared, uint8_t index, bool takes_presses, Window& window) {
  // Each listener holds the slot and the bar's index: small enough to be stored without an
  // allocation of its own, as long as it moves without throwing (so the slot is held as a
  // non-const copy: a const member would be copied when the listener moves).
  using Slot = zoda::Rc<ScrollbarSlot>;
  const Slot& slot = shared;
  window.on_mouse_event<zoda::ScrollWheelEvent>(
      [slot = Slot(slot), index](const zoda::ScrollWheelEvent& e, DispatchPhase phase, Window&, App& app) {
        if (phase == DispatchPhase::Bubble) on_wheel(*slot, index, e, app);
      });
  window.on_mouse_event<zoda::TouchDragEvent>(
      [slot = Slot(slot), index](const zoda::TouchDragEvent& e, DispatchPhase phase, Window& w, App& app) {
        if (phase == DispatchPhase::Bubble) on_touch_drag(*slot, index, e, w, app);
      });
  if (takes_presses) {
    window.on_mouse_event<zoda::MouseDownEvent>(
        [slot = Slot(slot), index](const zoda::MouseDownEvent& e, DispatchPhase phase, Window&, App& app) {
          if (phase == DispatchPhase::Bubble) on_mouse_down(*slot, index, e, app);
        });
  }
  window.on_mouse_event<zoda::MouseMoveEvent>(
      [slot = Slot(slot), index](const zoda::MouseMoveEvent& e, DispatchPhase phase, Window& w, App& app) {
        if (phase == DispatchPhase::Bubble) on_mouse_move(*slot, index, e, w, app);
      });
  window.on_mouse_event<zoda::MouseUpEvent>(
      [slot = Slot(slot), index](const zoda::MouseUpEvent& e, DispatchPhase phase, Window&, App& app) {
        if (phase == DispatchPhase::Bubble) on_mouse_up(*slot, index, e, app);
      });
}

}  // namespace dedo_rive::scrollbar::detail
