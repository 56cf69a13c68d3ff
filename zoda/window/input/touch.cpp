// Touch input: the window feeds each touch point to its gesture recogniser and dispatches what
// it recognises to the mouse listeners as ordinary events (a tap as a click, a pan as pixel
// scrolls with touch phases, long presses and touch drags as their own events), fires the long
// press from a timer and drives a fling once per frame.
#include <algorithm>
#include <utility>

#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/async/executor.h"
#include "zoda/window/window_handles.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

void Window::dispatch_touch_event(const TouchEvent& event, App& app) {
  detail::WindowState& s = *state_;
  gestures::TouchGestureRecognizer& recognizer = s.gesture_recognizer;
  const Instant now = app.background_executor().now();
  gestures::RecognizedTouchGestures recognized = recognizer.handle_event(event, now);

  // A fresh contact offers itself for a touch drag; an element that wants to follow the finger
  // claims it by preventing the default.
  if (event.phase == TouchPhase::Started) {
    gestures::TouchPending* pending = recognizer.pending();
    if (pending && pending->id == event.id && !pending->drag_start_sent) {
      pending->drag_start_sent = true;
      dispatch_recognized_touch_gesture(TouchDragEvent{pending->start, pending->last, TouchPhase::Started}, app);
      pending = recognizer.pending();
      if (pending && !pending->long_press_fired) s.long_press_owner.reset();
    }
  }

  bool tapped = false;
  for (const RecognizedTouchGesture& gesture : recognized) {
    tapped = tapped || std::holds_alternative<gestures::TouchTap>(gesture);
    dispatch_recognized_touch_gesture(gesture, app);
  }

  const gestures::TouchPending* pending = recognizer.pending();
  if (event.phase == TouchPhase::Started) {
    s.long_press_timer.reset();
    if (pending && !pending->long_press_fired)
      s.long_press_timer = start_long_press_timer(pending->id, pending->long_press_deadline, app);
  } else if (!pending || pending->long_press_fired) {
    s.long_press_timer.reset();
  }

  // The tap's feedback shows at once rather than at the next frame request.
  if (tapped && s.invalidator.is_dirty()) draw(app).clear(app);
  if (recognizer.momentum) schedule_touch_momentum_tick();
}

void Window::dispatch_recognized_touch_gesture(const RecognizedTouchGesture& gesture, App& app) {
  detail::WindowState& s = *state_;
  std::visit(
      [&]<class G>(const G& g) {
        if constexpr (std::is_same_v<G, ScrollWheelEvent>) {
          s.mouse_position = g.position;
          app.propagate();
          dispatch_mouse_event(AnyRef::of(g), app);
        } else if constexpr (std::is_same_v<G, gestures::TouchTap>) {
          s.mouse_position = g.down.position;
          app.propagate();
          dispatch_mouse_event(AnyRef::of(g.down), app);
          app.propagate();
          dispatch_mouse_event(AnyRef::of(g.up), app);
        } else if constexpr (std::is_same_v<G, TouchDragEvent>) {
          s.mouse_position = g.start;
          app.propagate();
          s.default_prevented = false;
          dispatch_mouse_event(AnyRef::of(g), app);
          gestures::TouchPending* pending = s.gesture_recognizer.pending();
          if (g.phase == TouchPhase::Started && s.default_prevented && pending && pending->drag_start_sent)
            s.gesture_recognizer.state =
                gestures::TouchDragging{std::move(pending->samples), pending->id, pending->start, pending->last};
        } else {
          static_assert(std::is_same_v<G, LongPressEvent>);
          s.mouse_position = g.phase == TouchPhase::Started ? g.start : g.position;
          app.propagate();
          s.default_prevented = false;
          dispatch_mouse_event(AnyRef::of(g), app);
          if (g.phase == TouchPhase::Started) {
            gestures::TouchPending* pending = s.gesture_recognizer.pending();
            if (!s.default_prevented) {
              s.long_press_owner.reset();
            } else if (pending && pending->long_press_fired) {
              // A claimed long press follows the finger from now on instead of panning.
              s.gesture_recognizer.state =
                  gestures::TouchLongPressing{std::move(pending->samples), pending->id, pending->start, pending->last};
            }
          } else if (g.phase != TouchPhase::Moved) {
            s.long_press_owner.reset();
          }
        }
      },
      gesture);
}

Task<void> Window::start_long_press_timer(uint64_t touch_id, Instant deadline, App& app) {
  app::AsyncApp cx = app.to_async();
  return app.foreground_executor().spawn([cx, deadline, touch_id, handle = handle()]() -> Async<void> {
    // The time left when the task starts, none when the deadline has passed.
    Duration left = std::max(deadline - cx.background_executor().now(), Duration{});
    co_await cx.background_executor().timer(left);
    Result<void> fired = cx.update_window(
        handle, [touch_id](AnyView, Window& window, App& inner) { window.fire_long_press(touch_id, inner); });
    if (!fired) MIRVO_ERROR("zoda::window", "{} ({}:{})", fired.error().to_string(), __FILE__, __LINE__);
  });
}

void Window::fire_long_press(uint64_t touch_id, App& app) {
  detail::WindowState& s = *state_;
  // Dropping the stored task lets this step finish first: it is the one running.
  std::optional<Task<void>> timer = std::exchange(s.long_press_timer, std::nullopt);
  gestures::TouchPending* pending = s.gesture_recognizer.pending();
  if (!pending || pending->id != touch_id || pending->long_press_fired) return;
  pending->long_press_fired = true;
  dispatch_recognized_touch_gesture(LongPressEvent{pending->start, pending->last, TouchPhase::Started}, app);
}

void Window::schedule_touch_momentum_tick() {
  on_next_frame([](Window& window, App& app) { window.touch_momentum_tick(app); });
  state_->platform_window->schedule_frame({});
  state_->invalidator.wake_platform();
}

void Window::touch_momentum_tick(App& app) {
  std::optional<gestures::Momentum>& momentum = state_->gesture_recognizer.momentum;
  if (!momentum) return;
  Duration elapsed = std::max(app.background_executor().now() - momentum->start, Duration{});
  double travelled = state_->gesture_recognizer.settings.physics.fling_distance(momentum->speed, elapsed);
  double increment = std::max(travelled - momentum->consumed, 0.0);
  momentum->consumed = std::max(momentum->consumed, travelled);
  Point<float> direction = momentum->direction;
  Point<Pixels> position = momentum->position;
  TouchPhase phase = TouchPhase::Moved;
  if (elapsed >= momentum->duration) {
    momentum.reset();
    phase = TouchPhase::Ended;
  }
  auto step = static_cast<float>(increment);
  dispatch_recognized_touch_gesture(
      ScrollWheelEvent{position, ScrollDelta::pixels(direction.x * step, direction.y * step), {}, phase}, app);
  if (state_->gesture_recognizer.momentum) schedule_touch_momentum_tick();
}

const gestures::TouchGestureRecognizer& Window::gesture_recognizer() const { return state_->gesture_recognizer; }
std::optional<EntityId> Window::long_press_owner() const { return state_->long_press_owner; }
void Window::set_long_press_owner(std::optional<EntityId> owner) { state_->long_press_owner = owner; }

}  // namespace zoda::window
