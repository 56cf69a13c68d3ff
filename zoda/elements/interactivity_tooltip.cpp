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

// Runs `then` in an update of the window once `delay` has passed since now (the timer starts
// here, not when the task is first polled); nothing when the window or the application is gone
// by then.
Task<void> tooltip_timer(Duration delay, Window& window, App& app, Callback<void(Window&, App&)> then) {
  app::AsyncApp cx = app.to_async();
  Task<void> wait = app.background_executor().timer(delay);
  return app.foreground_executor().spawn(
      [cx, wait = std::move(wait), handle = window.handle(), then = std::move(then)]() mutable -> Async<void> {
        co_await std::move(wait);
        (void)cx.update_window(handle, [&](AnyView, Window& w, App& inner) { then(w, inner); });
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
                           const Rc<Callback<bool(const Window&)>>& hovered_during_prepaint, bool hoverable,
                           const Bounds<Pixels>& bounds, Window& window, App& app) {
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
    active.task = tooltip_timer(kTooltipHideDelay, window, app, [weak](Window& w, App&) {
      std::optional<TooltipCell> alive = weak.upgrade();
      if (!alive) return;
      std::optional<ActiveTooltip> was = std::exchange(*(*alive)->borrow_mut(), std::nullopt);
      if (was) w.refresh();
    });
  } else if (active.phase == ActiveTooltip::Phase::WaitingToHide && hovered) {
    active.phase = ActiveTooltip::Phase::Visible;
    active.hoverable = true;
    dropped.emplace(ActiveTooltip{ActiveTooltip::Phase::WaitingToShow, std::nullopt, false,
                                  std::exchange(active.task, std::nullopt)});
  }
  return true;
}

// Builds the tooltip and makes it visible; false when the builder gave nothing.
bool show_tooltip(const TooltipCell& cell, const Rc<TooltipBuilder>& builder,
                  const Rc<Callback<bool(const Window&)>>& hovered_during_prepaint, Window& window, App& app) {
  AnyView view = (*builder->build)(window, app);
  bool hoverable = builder->hoverable;
  AnyTooltip tooltip{std::move(view), window.mouse_position(),
                     make_rc<TooltipCheck>([weak = cell.downgrade(), hovered_during_prepaint, hoverable](
                                               const Bounds<Pixels>& bounds, Window& w, App& a) {
                       return check_tooltip_visible(weak, hovered_during_prepaint, hoverable, bounds, w, a);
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
      Task<void> show = tooltip_timer(delay, w, app, [weak = cell.downgrade(), builder, hovered_during_prepaint](
                                                         Window& inner, App& inner_app) {
        if (std::optional<TooltipCell> alive = weak.upgrade())
          (void)show_tooltip(*alive, builder, hovered_during_prepaint, inner, inner_app);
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
}

}  // namespace zoda::element::interactivity
