/*
 * Turns the touch points of one contact into taps, scrolls, drags and long-press events. A new
 * contact waits as pending until it lifts, which makes a tap, or moves beyond the slop, which
 * locks a pan to one axis; later points update that state and are answered with matching events.
 * Lifting or cancelling returns the recogniser to idle, and a fast pan leaves a momentum record
 * behind. Tap history and momentum outlive the contact, so the next touch can extend a tap count
 * or catch a running fling.
 */
#include "zoda/gestures/touch.h"

#include <cmath>
#include <utility>

namespace zoda::gestures {

namespace {

Point<Pixels> touch_minus(Point<Pixels> a, Point<Pixels> b) { return {a.x - b.x, a.y - b.y}; }

// The component along the pan's axis; the other one is zero.
Point<Pixels> touch_along(Point<Pixels> p, bool horizontal) {
  return horizontal ? Point<Pixels>{p.x, Pixels{0}} : Point<Pixels>{Pixels{0}, p.y};
}

// Both points lie on the pan's axis where this is used, so a negative result means that they point
// in opposite directions.
double touch_dot(Point<Pixels> a, Point<Pixels> b) {
  return static_cast<double>(a.x.value) * b.x.value + static_cast<double>(a.y.value) * b.y.value;
}

double touch_distance(Point<Pixels> a, Point<Pixels> b) {
  return std::hypot(static_cast<double>(a.x.value) - b.x.value, static_cast<double>(a.y.value) - b.y.value);
}

ScrollWheelEvent touch_scroll(Point<Pixels> delta, Point<Pixels> at, TouchPhase phase) {
  return ScrollWheelEvent{at, ScrollDelta::pixels(delta.x.value, delta.y.value), {}, phase};
}

// The tracked contact's id, none while idle.
std::optional<uint64_t> touch_id(const TouchGestureState& state) {
  return std::visit(
      []<class S>(const S& s) -> std::optional<uint64_t> {
        // The branch must be resolved at compile time, because TouchIdle has no id member to read.
        if constexpr (std::is_same_v<S, TouchIdle>) return std::nullopt;
        else return s.id;
      },
      state);
}

}  // namespace

RecognizedTouchGestures TouchGestureRecognizer::handle_event(const TouchEvent& event, Instant now) {
  RecognizedTouchGestures out;
  // A phase value beyond Cancelled is handled as Cancelled, so it ends the contact without a tap
  // or a fling.
  TouchPhase phase = event.phase > TouchPhase::Cancelled ? TouchPhase::Cancelled : event.phase;
  const Point<Pixels> position = event.position;
  const Point<Pixels> scroll_position = event.secondary_position.value_or(position);

  if (phase == TouchPhase::Started) {
    std::optional<bool> caught;  // a running fling the finger stops: its axis
    // This runs before the second-finger test, so a touch that lands during a fling stops it. The
    // Ended event closes the fling's scroll before a new one is started.
    if (momentum) {
      out.push_back(touch_scroll({}, momentum->position, TouchPhase::Ended));
      caught = momentum->horizontal;
      momentum.reset();
    }
    if (!std::holds_alternative<TouchIdle>(state)) return out;  // a second finger
    TouchSamples samples;
    samples.push(now, position);
    if (caught) {
      // The finger catches the moving content and goes on panning it.
      out.push_back(touch_scroll({}, position, TouchPhase::Started));
      // A caught fling skips the slop and keeps its axis. The zero direction makes the first dot
      // product pass until a real movement sets it.
      state = TouchPanning{samples, event.id, position, position, position, {}, *caught};
    } else {
      state = TouchPending{samples, event.id, position, position, now + settings.long_press_delay, false, false};
    }
    return out;
  }

  // An empty optional differs from any id, so this one comparison rejects both the idle state and
  // a foreign contact.
  if (touch_id(state) != event.id) return out;  // idle, or another contact

  if (phase == TouchPhase::Moved) {
    if (TouchPending* pending = std::get_if<TouchPending>(&state)) {
      pending->samples.push(now, position);
      if (touch_distance(position, pending->start) <= settings.touch_slop) {
        pending->last = position;
        return out;
      }
      Point<Pixels> d = touch_minus(position, pending->start);
      // The comparison is strict, so an exact diagonal pans vertically.
      bool horizontal = std::fabs(d.x.value) > std::fabs(d.y.value);
      d = touch_along(d, horizontal);
      Point<Pixels> c = touch_along(touch_minus(scroll_position, pending->start), horizontal);
      Point<Pixels> scroll_point = scroll_position;
      // The secondary position drives the scroll unless it runs against the finger. If the finger
      // went from x = 100 to 112 while the secondary point is at 98, c is -2 and d is 12, so the
      // raw point is used and the scroll starts with 12.
      if (touch_dot(c, d) < 0) {
        scroll_point = position;
        c = d;
      }
      out.push_back(touch_scroll(c, pending->start, TouchPhase::Started));
      state = TouchPanning{std::move(pending->samples), pending->id, pending->start, position, scroll_point, d,
                           horizontal};
    } else if (TouchPanning* pan = std::get_if<TouchPanning>(&state)) {
      Point<Pixels> m = touch_along(touch_minus(position, pan->last_raw), pan->horizontal);
      // A sample without movement along the axis keeps the previous direction, which the checks
      // below compare against.
      if (m != Point<Pixels>{}) pan->direction = m;
      pan->last_raw = position;
      pan->samples.push(now, position);
      Point<Pixels> p = scroll_position;
      Point<Pixels> c = touch_along(touch_minus(p, pan->last_scroll), pan->horizontal);
      // Content must not jump backwards. With last_scroll at y = 50 and the finger moving down, a
      // secondary y of 48 is passed over for a raw y of 53, giving 3. If the raw y is also behind,
      // at 49, the delta is zero and last_scroll stays at 50, so later movement is measured from
      // there.
      if (touch_dot(c, pan->direction) < 0) {
        p = position;
        c = touch_along(touch_minus(p, pan->last_scroll), pan->horizontal);
        if (touch_dot(c, pan->direction) < 0) {
          c = {};
          p = pan->last_scroll;
        }
      }
      out.push_back(touch_scroll(c, pan->start, TouchPhase::Moved));
      pan->last_scroll = p;
    } else if (TouchLongPressing* press = std::get_if<TouchLongPressing>(&state)) {
      out.push_back(LongPressEvent{press->start, position, TouchPhase::Moved});
      press->last = position;
    } else if (TouchDragging* drag = std::get_if<TouchDragging>(&state)) {
      out.push_back(TouchDragEvent{drag->start, position, TouchPhase::Moved});
      drag->last = position;
    }
    return out;
  }

  // The state goes idle at once while the old one lives on in `ended`, so the pointers taken below
  // remain valid.
  TouchGestureState ended = std::exchange(state, TouchIdle{});
  if (phase == TouchPhase::Ended) {
    if (std::holds_alternative<TouchPending>(ended)) {
      // Time and distance are measured from the previous tap, not the first of the series, so a
      // long run of taps may drift across the screen.
      bool repeated = last_tap_time && now - *last_tap_time <= settings.multi_tap_interval &&
                      touch_distance(position, last_tap_position) <= settings.multi_tap_slop;
      tap_count = repeated ? tap_count + 1 : 1;
      last_tap_position = position;
      last_tap_time = now;
      out.push_back(TouchTap{MouseDownEvent{MouseButton::Left, position, {}, tap_count, false},
                             MouseUpEvent{MouseButton::Left, position, {}, tap_count}});
    } else if (TouchPanning* pan = std::get_if<TouchPanning>(&ended)) {
      Point<Pixels> d = touch_along(touch_minus(position, pan->last_scroll), pan->horizontal);
      double v = 0;
      // A finger that rested before lifting sends no fresh samples, so its earlier speed must not
      // fling. The release point itself is not added to the samples.
      if (!pan->samples.empty() && now - pan->samples.newest().at <= fling_sample_staleness) {
        Velocity velocity = touch_velocity(pan->samples);
        v = pan->horizontal ? velocity.x : velocity.y;
        if (!std::isfinite(v)) v = 0;  // a measurement gone wrong flings nothing
      }
      double speed = std::fabs(v);
      if (speed >= settings.min_fling_velocity) {
        double s = std::min(speed, max_fling_speed);
        Duration duration = settings.physics.fling_duration(s);
        if (!duration.is_zero()) {
          double distance = settings.physics.fling_distance(s, duration);
          float sign = v < 0 ? -1.0f : 1.0f;
          Point<float> direction = pan->horizontal ? Point<float>{sign, 0} : Point<float>{0, sign};
          // The last delta projected on the fling's direction; negative when the final movement
          // went against the fling.
          double proj = static_cast<double>(d.x.value) * direction.x + static_cast<double>(d.y.value) * direction.y;
          bool overshoot = proj < 0 && distance > -proj;
          // Example: a final delta of -5 against a fling of +300 stores 5 as consumed and sends a
          // zero delta. The content still ends 295 further on, without first jerking back by 5.
          momentum = Momentum{now, duration, pan->start, direction, s, overshoot ? -proj : 0, pan->horizontal};
          // What the finger took back is taken from the fling instead.
          if (overshoot)
            d = {d.x - Pixels{static_cast<float>(direction.x * proj)}, d.y - Pixels{static_cast<float>(direction.y * proj)}};
        }
      }
      out.push_back(touch_scroll(d, pan->start, TouchPhase::Ended));
    } else if (TouchLongPressing* press = std::get_if<TouchLongPressing>(&ended)) {
      out.push_back(LongPressEvent{press->start, position, TouchPhase::Ended});
    } else if (TouchDragging* drag = std::get_if<TouchDragging>(&ended)) {
      out.push_back(TouchDragEvent{drag->start, position, TouchPhase::Ended});
    }
    return out;
  }

  // Cancelled.
  if (TouchPanning* pan = std::get_if<TouchPanning>(&ended)) {
    // A cancelled pan closes its scroll with no delta and no fling. A cancelled pending touch
    // reports nothing and leaves the tap history as it was.
    out.push_back(touch_scroll({}, pan->start, TouchPhase::Cancelled));
  } else if (TouchLongPressing* press = std::get_if<TouchLongPressing>(&ended)) {
    out.push_back(LongPressEvent{press->start, position, TouchPhase::Cancelled});
  } else if (TouchDragging* drag = std::get_if<TouchDragging>(&ended)) {
    out.push_back(TouchDragEvent{drag->start, position, TouchPhase::Cancelled});
  }
  return out;
}

}  // namespace zoda::gestures
