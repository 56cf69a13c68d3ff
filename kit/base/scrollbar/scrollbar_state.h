// What an overlay scrollbar remembers between frames: its fade (two tweens, opacity and reveal),
// each bar's thickness transition, the last scroll activity and offset, hover and drag, and the
// timers that hide the bar after the idle delay and deliver a throttled drag notification.
//
// One `ScrollbarState` entity lives per scrollbar element id, created on the bar's first frame and
// observed by the view that draws it. Prepaint and every handler read it, change it and leave it
// in one update of the entity. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "zoda/app/entity_map.h"
#include "zoda/async/task.h"
#include "zoda/async/time.h"
#include "zoda/base/geometry.h"
#include "zoda/fwd.h"

namespace zoda::app::context {
template <class T>
class Context;
}

namespace dedo_rive::scrollbar {

using zoda::Duration;
using zoda::Instant;
using zoda::Pixels;
using zoda::Point;

// Which bars a scrollbar shows. State that names one bar (hover, drag) never holds `Both`.
enum class ScrollbarAxis : uint8_t { Vertical = 0, Horizontal = 1, Both = 2 };

// One value moving from `from` to `to` over `duration`, counted from `start`.
struct Tween {
  Instant start;
  Duration duration;
  float from = 0;
  float to = 0;
  friend bool operator==(const Tween&, const Tween&) = default;
};

struct VisibilitySample {
  float opacity = 0;
  float reveal = 0;
  bool animating = false;
};

// A bar's fade. Reveal 1 puts the bar in place; reveal 0 has it slid out by its whole size
// across its axis. Opacity eases linearly in and cubically out; reveal decelerates in and
// accelerates out.
struct VisibilityAnimation {
  Tween opacity;
  Tween reveal;

  // Showing while either tween rises. Time before a tween's start counts as its start.
  VisibilitySample sample(Instant now) const;
};

// One bar's thickness, easing out toward its target.
struct ThicknessTransition {
  Instant start;
  Duration duration;
  float from = 0;
  float to = 0;
  bool initialised = false;

  // The thickness at `now`, after retargeting toward `target` over `duration`: a zero duration
  // or a first use jumps there; the same target lets a running transition go on; another one
  // starts from the current value. `running` tells whether it is still on its way.
  float advance(Instant now, float target, Duration duration, bool& running);
  float value(Instant now) const;
};

class ScrollbarState {
 public:
  // Every instant at `now`, hidden, no activity, nothing hovered or dragged.
  explicit ScrollbarState(Instant now);

  Instant last_notify;
  VisibilityAnimation visibility;
  bool slide_flag = false;  // the slide-in setting the current fade started with
  std::array<ThicknessTransition, 2> thickness;  // vertical, horizontal
  std::optional<Instant> last_activity;
  Point<Pixels> last_offset;
  // Where the pointer held the thumb's hit band when the drag began (the dragged axis only).
  Point<Pixels> drag_grab;
  // Changes at every drag start and end; a delayed notification of an earlier drag is stale.
  uint64_t drag_generation = 0;
  bool notify_pending = false;
  bool idle_timer_armed = false;
  std::optional<ScrollbarAxis> hovered_track;
  std::optional<ScrollbarAxis> hovered_thumb;
  std::optional<ScrollbarAxis> dragging;

  // The pending timers; dropping the state cancels them.
  std::optional<zoda::Task<void>> idle_timer;
  std::optional<zoda::Task<void>> drag_timer;

  // Notifies `view` for a drag at most once per `interval`: at once when the last notification
  // is that old, else once the interval has passed, unless the drag ended (or another began)
  // meanwhile. A notification already waiting absorbs this one.
  void notify_drag(Instant now, Duration interval, zoda::EntityId view, zoda::Window& window,
                   zoda::app::context::Context<ScrollbarState>& cx);

  // A drag began or ended: a waiting notification is retired.
  void bump_drag_generation();
};

}  // namespace dedo_rive::scrollbar

namespace dedo_rive {
using scrollbar::ScrollbarAxis;
using scrollbar::ScrollbarState;
}  // namespace dedo_rive
