// An element's tooltip: shown once the pointer has rested on the element for the show delay,
// gone when the pointer leaves, and, when hoverable, kept while the pointer is over the tooltip
// itself until a grace period after it left both. The state lives in the element's state cell;
// the window draws the tooltips of a frame and asks each one's visibility check whether it still
// shows. Tasks are held by the state they belong to, so replacing the state cancels them.
#include <utility>

#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/elements/interactivity.h"
#include "zoda/async/executor.h"
#include "zoda/window/window.h"

namespace zoda::element::interactivity {

namespace {

constexpr Duration kTooltipShowDelay = Duration::milliseconds(500);
constexpr Duration kTooltipHideDelay = Duration::milliseconds(500);

using TooltipCell = Shared<std::optional<ActiveTooltip>>;

bool tooltip_within(const Bounds<Pixels>& b, Point<Pixels> p) {
  return b.origin.x.value <= p.x.value && p.x.value < b.origin.x.value + b.size.width.value &&
         b.origin.y.value <= p.y.value && p.y.value < b.origin.y.value + b.size.height.value;
}

// The pointer is over the tooltip this element put on the window.
bool over_own_tooltip(std::optional<uint64_t> request, const Window& window) {
  std::optional<std::pair<Bounds<Pixels>, uint64_t>> shown = window.tooltip_bounds();
  return request && shown && shown->second == *request && tooltip_within(shown->first, window.mouse_position());
}

// A task that waits `delay` from now (the timer starts here, not when the task is first polled)
// and then, while the tooltip's slot still exists, runs `then` with it. The slot holds the task,
// so clearing the slot cancels it; `then` decides itself whether the window needs an update.
Task<void> tooltip_timer(Duration delay, const TooltipCell& cell, Window& window, App& app,
                         Callback<void(const TooltipCell&, const app::AsyncApp&, AnyWindowHandle) &&> then) {
  Task<void> wait = app.background_executor().timer(delay);
  return app.foreground_executor().spawn([cx = app.to_async(), wait = std::move(wait), handle = window.handle(),
                                          weak = cell.downgrade(), then = std::move(then)]() mutable -> Async<void> {
    co_await std::move(wait);
    std::optional<TooltipCell> alive = weak.upgrade();
    if (!alive) co_return;
    std::move(then)(*alive, cx, handle);
  });
}

void clear_active_tooltip(const TooltipCell& cell, Window& window) {
  std::optional<ActiveTooltip> was = std::exchange(*cell->borrow_mut(), std::nullopt);
  if (was && was->phase != ActiveTooltip::Phase::WaitingToShow) window.refresh();
}

void clear_active_tooltip_if_not_hoverable(const TooltipCell& cell, Window& window) {
  std::optional<ActiveTooltip> was;
  {
    RefMut<std::optional<ActiveTooltip>> state = cell->borrow_mut();
    if (!*state || (*state)->phase != ActiveTooltip::Phase::Visible || (*state)->hoverable) return;
    was = std::exchange(*state, std::nullopt);
  }
  window.refresh();
}

// Whether the tooltip still shows, for the bounds the window gave it; moves between visible and
// waiting to hide.
bool check_tooltip_visible(const WeakRc<RefCell<std::optional<ActiveTooltip>>>& weak,
                           const Rc<Callback<bool(const Window&)>>& hovered_during_prepaint,
                           const std::optional<Shared<bool>>& long_press, bool hoverable, const Bounds<Pixels>& bounds,
                           Window& window, App& app) {
  if (long_press && *(*long_press)->borrow()) return true;  // up until the finger lifts
  std::optional<TooltipCell> cell = weak.upgrade();
  if (!cell) return false;
  bool hovered = (*hovered_during_prepaint)(window);
  if (!hovered && hoverable) hovered = tooltip_within(bounds, window.mouse_position());

  std::optional<ActiveTooltip> dropped;
  RefMut<std::optional<ActiveTooltip>> state = (*cell)->borrow_mut();
  if (!*state) return false;
  ActiveTooltip& active = **state;
  if (active.phase == ActiveTooltip::Phase::Visible && !hovered) {
    if (!active.hoverable) {
      dropped = std::exchange(*state, std::nullopt);
      window.refresh();
      return false;
    }
    active.phase = ActiveTooltip::Phase::WaitingToHide;
    active.task = tooltip_timer(kTooltipHideDelay, *cell, window, app,
                                [](const TooltipCell& slot, const app::AsyncApp& cx, AnyWindowHandle handle) {
                                  std::optional<ActiveTooltip> was;
                                  was.swap(*slot->borrow_mut());
                                  if (!was) return;
                                  // Releasing the tooltip drops this very task's handle: the step
                                  // in progress finishes first.
                                  was.reset();
                                  (void)cx.update_window(handle, [](AnyView, Window& w, App&) { w.refresh(); });
                                });
  } else if (active.phase == ActiveTooltip::Phase::WaitingToHide && hovered) {
    active.phase = ActiveTooltip::Phase::Visible;
    active.hoverable = true;
    dropped.emplace(ActiveTooltip{ActiveTooltip::Phase::WaitingToShow, std::nullopt, false,
                                  std::exchange(active.task, std::nullopt)});
  }
  return true;
}

// Builds the tooltip and makes it visible; false when the builder gave nothing. A long press
// passes its flag, which keeps the tooltip up while set.
bool show_tooltip(const TooltipCell& cell, const Rc<TooltipBuilder>& builder,
                  const Rc<Callback<bool(const Window&)>>& hovered_during_prepaint,
                  std::optional<Shared<bool>> long_press, Window& window, App& app) {
  AnyView view = (*builder->build)(window, app);
  bool hoverable = builder->hoverable;
  AnyTooltip tooltip{std::move(view), window.mouse_position(),
                     make_rc<TooltipCheck>([weak = cell.downgrade(), hovered_during_prepaint,
                                            long_press = std::move(long_press),
                                            hoverable](const Bounds<Pixels>& bounds, Window& w, App& a) {
                       return check_tooltip_visible(weak, hovered_during_prepaint, long_press, hoverable, bounds, w, a);
                     })};
  std::optional<ActiveTooltip> was = std::exchange(
      *cell->borrow_mut(), ActiveTooltip{ActiveTooltip::Phase::Visible, std::move(tooltip), hoverable, std::nullopt});
  window.refresh();
  return true;
}

}  // namespace

std::optional<uint64_t> Interactivity::set_tooltip_on_window(const Shared<std::optional<ActiveTooltip>>& cell,
                                                             Window& window) {
  Ref<std::optional<ActiveTooltip>> state = cell->borrow();
  if (!*state || !(*state)->tooltip) return std::nullopt;
  const AnyTooltip& tooltip = *(*state)->tooltip;
  return window.set_tooltip(tooltip.view, tooltip.mouse_position,
                            [check = tooltip.check](const Bounds<Pixels>& bounds, Window& w, App& a) {
                              return (*check)(bounds, w, a);
                            });
}

void Interactivity::paint_tooltip_listeners(const Hitbox& hitbox, InteractiveElementState& state, Window& window) {
  if (!tooltip_builder) return;
  if (!state.active_tooltip) state.active_tooltip = make_rc<RefCell<std::optional<ActiveTooltip>>>();
  TooltipCell cell = *state.active_tooltip;
  if (!state.long_press_tooltip) state.long_press_tooltip = make_rc<RefCell<bool>>(false);
  Shared<bool> long_press = *state.long_press_tooltip;
  Rc<TooltipBuilder> builder = make_rc<TooltipBuilder>(std::move(*tooltip_builder));
  tooltip_builder.reset();
  std::optional<Shared<std::optional<MouseDownEvent>>> pending = state.pending_mouse_down;
  auto no_press = [pending] { return !pending || !(*pending)->borrow()->has_value(); };
  Rc<Callback<bool(const Window&)>> hovered =
      make_rc<Callback<bool(const Window&)>>([no_press, hitbox](const Window& w) { return no_press() && hitbox.is_hovered(w); });
  // Read while the next frame is built: the pointer against the bounds, not the hit test.
  Rc<Callback<bool(const Window&)>> hovered_during_prepaint =
      make_rc<Callback<bool(const Window&)>>([no_press, bounds = hitbox.bounds](const Window& w) {
        return w.input_modality() != window::InputModality::Keyboard && no_press() &&
               tooltip_within(bounds, w.mouse_position());
      });
  std::optional<uint64_t> request = tooltip_id;
  Duration delay = tooltip_delay.value_or(kTooltipShowDelay);
  EntityId view = window.current_view();

  window.on_mouse_event<MouseMoveEvent>([cell, builder, hovered, hovered_during_prepaint, request, delay, view](
                                            const MouseMoveEvent&, DispatchPhase phase, Window& w, App& app) {
    std::optional<ActiveTooltip::Phase> now;
    {
      Ref<std::optional<ActiveTooltip>> state = cell->borrow();
      if (*state) now = (*state)->phase;
    }
    if (!now) {
      if (phase != DispatchPhase::Bubble || !(*hovered)(w)) return;
      Task<void> show = tooltip_timer(delay, cell, w, app,
                                      [builder, hovered_during_prepaint](const TooltipCell& slot, const app::AsyncApp& cx,
                                                                         AnyWindowHandle handle) {
                                        (void)cx.update_window(handle, [&](AnyView, Window& inner, App& inner_app) {
                                          (void)show_tooltip(slot, builder, hovered_during_prepaint, std::nullopt,
                                                             inner, inner_app);
                                        });
                                      });
      *cell->borrow_mut() = ActiveTooltip{ActiveTooltip::Phase::WaitingToShow, std::nullopt, false, std::move(show)};
      return;
    }
    switch (*now) {
      case ActiveTooltip::Phase::WaitingToShow:
        if (!(*hovered)(w)) {
          std::optional<ActiveTooltip> cancelled = std::exchange(*cell->borrow_mut(), std::nullopt);
        }
        break;
      case ActiveTooltip::Phase::Visible: {
        if (phase != DispatchPhase::Capture || (*hovered)(w)) break;
        bool hoverable = (*cell->borrow())->hoverable;
        if (!(hoverable && over_own_tooltip(request, w))) app.notify(view);
        break;
      }
      case ActiveTooltip::Phase::WaitingToHide:
        if (phase == DispatchPhase::Capture && ((*hovered)(w) || over_own_tooltip(request, w))) app.notify(view);
        break;
    }
  });
  window.on_mouse_event<MouseDownEvent>([cell, request](const MouseDownEvent&, DispatchPhase, Window& w, App&) {
    if (!over_own_tooltip(request, w)) clear_active_tooltip_if_not_hoverable(cell, w);
  });
  // A long press shows the tooltip at once and keeps it up until the finger lifts.
  window.on_mouse_event<platform::input::LongPressEvent>([cell, builder, hovered, hovered_during_prepaint, long_press](
                                            const platform::input::LongPressEvent& event, DispatchPhase phase, Window& w, App& app) {
    if (phase != DispatchPhase::Bubble) return;
    if (event.phase == platform::input::TouchPhase::Started) {
      if (w.default_prevented() || !(*hovered)(w)) return;
      if (!show_tooltip(cell, builder, hovered_during_prepaint, long_press, w, app)) return;
      *long_press->borrow_mut() = true;
      w.prevent_default();
      app.stop_propagation();
    } else if (event.phase == platform::input::TouchPhase::Ended || event.phase == platform::input::TouchPhase::Cancelled) {
      if (!std::exchange(*long_press->borrow_mut(), false)) return;
      clear_active_tooltip(cell, w);
      app.stop_propagation();
    }
  });
  window.on_mouse_event<ScrollWheelEvent>([cell, request](const ScrollWheelEvent&, DispatchPhase, Window& w, App&) {
    if (!over_own_tooltip(request, w)) clear_active_tooltip_if_not_hoverable(cell, w);
  });
}

void Interactivity::prepaint_tooltip(InteractiveElementState& state, Window& window) {
  if (!state.active_tooltip) return;
  if (tooltip_builder) {
    tooltip_id = set_tooltip_on_window(*state.active_tooltip, window);
    return;
  }
  clear_active_tooltip(*state.active_tooltip, window);
  state.active_tooltip.reset();
  if (state.long_press_tooltip) *(*state.long_press_tooltip)->borrow_mut() = false;
}

}  // namespace zoda::element::interactivity
