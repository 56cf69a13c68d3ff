// Touch points into gestures. One contact at a time: a touch that lifts without moving beyond
// the slop is a tap (repeated taps count up), one that moves further pans the content and, when
// released fast enough, flings it on; a held touch fires a long press and a fresh one offers a
// touch drag, which an element may claim. A second finger is ignored. The window turns the
// gestures into mouse and scroll events (zoda/window/input/touch.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "zoda/gestures/physics.h"
#include "zoda/platform/input.h"
#include "zoda/base/small_vec.h"
#include "zoda/async/time.h"

namespace zoda::gestures {

// The fastest fling, in px/s.
inline constexpr double max_fling_speed = 8000;
// A release whose newest sample is older than this does not fling.
inline constexpr Duration fling_sample_staleness = Duration::milliseconds(40);

// A running fling: it scrolls from `position` along `direction` (a unit vector on one axis).
struct Momentum {
  Instant start;
  Duration duration;
  Point<Pixels> position;
  Point<float> direction;
  double speed = 0;     // px/s at the release
  double consumed = 0;  // px already scrolled
  bool horizontal = false;
};

struct TouchIdle {};
struct TouchPending {
  TouchSamples samples;
  uint64_t id = 0;
  Point<Pixels> start, last;
  Instant long_press_deadline;
  bool long_press_fired = false;
  bool drag_start_sent = false;
};
struct TouchPanning {
  TouchSamples samples;
  uint64_t id = 0;
  Point<Pixels> start, last_raw, last_scroll;
  Point<Pixels> direction;
  bool horizontal = false;
};
struct TouchLongPressing {
  TouchSamples samples;
  uint64_t id = 0;
  Point<Pixels> start, last;
};
struct TouchDragging {
  TouchSamples samples;
  uint64_t id = 0;
  Point<Pixels> start, last;
};
using TouchGestureState = std::variant<TouchIdle, TouchPending, TouchPanning, TouchLongPressing, TouchDragging>;

// A tap: a left click at the touch point.
struct TouchTap {
  MouseDownEvent down;
  MouseUpEvent up;
};
using RecognizedTouchGesture = std::variant<TouchTap, ScrollWheelEvent, TouchDragEvent, LongPressEvent>;
using RecognizedTouchGestures = SmallVec<RecognizedTouchGesture, 2>;

struct TouchGestureRecognizer {
  TouchGestureState state;
  GestureSettings settings;
  std::optional<Momentum> momentum;
  Point<Pixels> last_tap_position;
  uint32_t tap_count = 0;
  std::optional<Instant> last_tap_time;

  // Feeds one touch point, seen at `now`; answers what it completed.
  RecognizedTouchGestures handle_event(const TouchEvent& event, Instant now);

  // The pending contact, when the touch has neither moved beyond the slop nor been claimed.
  TouchPending* pending() { return std::get_if<TouchPending>(&state); }
};

}  // namespace zoda::gestures

namespace zoda {
using gestures::RecognizedTouchGesture;
using gestures::TouchGestureRecognizer;
using gestures::TouchTap;
}  // namespace zoda
