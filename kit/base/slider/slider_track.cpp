/*
 * Turns presses and touches on the track into value changes in the shared `SliderState`. Rendering
 * attaches a mouse press handler and appends a canvas whose paint step registers a touch listener
 * on the window; both pick a thumb with `presses_start_thumb` and write through
 * `update_value_by_position`. A touch keeps its thumb in the state between events, while a mouse
 * drag goes through `drag_thumb`. Positions are measured against the box `SliderIndicator` records
 * at prepaint.
 */
#include "kit/base/slider/slider.h"

#include "kit/base/slider/thumb_drag_internal.h"
#include "zoda/app/app.h"
#include "zoda/elements/canvas.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"

namespace dedo_rive::slider {

namespace {

using zoda::TouchDragEvent;
using zoda::TouchPhase;
using zoda::window::DispatchPhase;
using zoda::window::Hitbox;

struct TrackTouch {
  zoda::WeakEntity<SliderState> state;
  SliderPercentage percentage;  // as the thumbs showed at render
  Axis axis = Axis::Horizontal;
};

void track_touch_event(const TrackTouch& track, const Hitbox& hitbox, const TouchDragEvent& event, Window& window,
                       App& app) {
  (void)track.state.update(app, [&](SliderState& s, Context<SliderState>& cx) {
    if (event.phase == TouchPhase::Started) {
      // A new touch ends whatever drag the last one left behind.
      s.end_touch(cx);
      // Checked after `end_touch`, so a touch that begins elsewhere still ends a stale drag. The
      // listener sits on the window, and the hitbox test keeps touches that start off this track
      // from moving its value.
      if (window.default_prevented() || !hitbox.is_hovered(window)) return;
      window.prevent_default();
      // With thumbs at 0.2 and 0.6 on a box 200 long, the middle is at 80: an offset of 70 takes
      // the start thumb, 80 itself the end thumb.
      const bool start = presses_start_thumb(s.value(), track.percentage, track.axis, s.indicator_box(), event.position);
      s.begin_touch(event.start, start ? ActiveDrag::Start : ActiveDrag::End);
      app.stop_propagation();
      s.update_value_by_position(track.axis, start, event.position, cx);
      return;
    }
    // A touch is recognised by its start point. Its thumb was fixed when it began, so a finger
    // that crosses the other thumb is held there instead of switching thumbs.
    const ActiveDrag thumb = s.touch_thumb(event.start);
    if (thumb == ActiveDrag::None) return;  // another touch
    if (event.phase == TouchPhase::Moved) {
      app.stop_propagation();
      s.update_value_by_position(track.axis, thumb == ActiveDrag::Start, event.position, cx);
    } else {
      s.end_touch(cx);
    }
  });
}

// Covers the track: its hitbox tells whether a touch began over the track. It lets the pointer
// through to the thumbs beneath it.
AnyElement track_touch_area(TrackTouch track) {
  return zoda::element::into_any_element(
      zoda::canvas([](Bounds<Pixels> bounds, Window& window,
                      App&) { return window.insert_hitbox(bounds, zoda::window::HitboxMode::PassThrough); },
                   [track](Bounds<Pixels>, Hitbox hitbox, Window& window, App&) {
                     window.on_mouse_event<TouchDragEvent>(
                         [track, hitbox](const TouchDragEvent& event, DispatchPhase phase, Window& w, App& app) {
                           // Acting in one phase keeps an event from being applied twice.
                           if (phase == DispatchPhase::Bubble) track_touch_event(track, hitbox, event, w, app);
                         });
                   })
          .absolute()
          .top_0()
          .left_0()
          .size_full());
}

}  // namespace

AnyElement SliderTrack::render(Window&, App& cx) && {
  zoda::element::Stateful<zoda::Div> track = std::move(base_).id("slider-bar-container");
  if (disabled_) return zoda::element::into_any_element(std::move(track));

  const SliderState& state = state_.read(cx);
  const SliderPercentage percentage = state.percentage();
  const bool single = !state.value().is_range();
  const zoda::WeakEntity<SliderState> weak = state_.downgrade();
  const Axis axis = axis_;
  track.children_list().emplace_back(track_touch_area(TrackTouch{weak, percentage, axis}));

  zoda::Interactivity& record = track.interactivity();
  // An enabled thumb stops its own press from propagating, so pressing the knob does not make the
  // value jump here.
  record.on_mouse_down(zoda::MouseButton::Left, [weak, percentage, axis](const zoda::MouseDownEvent& event, Window&,
                                                                         App& app) {
    (void)weak.update(app, [&](SliderState& s, Context<SliderState>& scx) {
      const bool start = presses_start_thumb(s.value(), percentage, axis, s.indicator_box(), event.position);
      s.update_value_by_position(axis, start, event.position, scx);
    });
  });
  // A range is dragged by its thumbs only.
  if (single) thumb_drag::drag_thumb(record, state_, axis, false);
  return zoda::element::into_any_element(std::move(track));
}

}  // namespace dedo_rive::slider
