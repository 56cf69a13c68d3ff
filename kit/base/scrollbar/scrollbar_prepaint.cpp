// The scrollbar's prepaint: its state found or made, activity noticed, the fade and the hide
// timer brought up to date, and each overflowing axis laid out as a bar with its hitbox.
#include <algorithm>
#include <cmath>
#include <optional>

#include "kit/base/scrollbar/scrollbar_internal.h"
#include "kit/base/timer/after_delay.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/async/executor.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::scrollbar {

namespace {

using zoda::App;
using zoda::Window;
using zoda::app::context::Context;
using zoda::scene::ContentMask;

Duration scaled_duration(Duration d, float factor) {
  return Duration::nanoseconds(static_cast<int64_t>(static_cast<double>(d.nanos) * factor));
}

// The slot under the scrollbar's id: made on first use, with a state entity the view observes.
zoda::Rc<ScrollbarSlot> scrollbar_slot(const zoda::GlobalElementId& id, Window& window, App& app) {
  return window.with_element_state<zoda::Rc<ScrollbarSlot>>(
      id, [&](std::optional<zoda::Rc<ScrollbarSlot>> kept, Window& w) {
        if (!kept) {
          const Instant now = app.background_executor().now();
          zoda::Entity<ScrollbarState> state =
              app.new_entity<ScrollbarState>([now](Context<ScrollbarState>&) { return ScrollbarState(now); });
          Window::observe_keyed_state(state.any(), w.current_view(), app);
          kept = zoda::make_rc<ScrollbarSlot>(std::move(state));
        }
        zoda::Rc<ScrollbarSlot> slot = *kept;
        return std::pair<zoda::Rc<ScrollbarSlot>, zoda::Rc<ScrollbarSlot>>(std::move(slot), std::move(*kept));
      });
}

// What every bar of one frame shares.
struct BarFrame {
  const StateStyles<TrackStyle>& track;  // the element's
  const StateStyles<ThumbStyle>& thumb;
  const theme::ScrollbarTheme& theme;
  Hsla foreground;
  ActiveStyles active;
  Bounds<Pixels> viewport;
  Size<Pixels> content;
  Point<Pixels> offset;
  Pixels size;  // across each bar
  bool both;
  Duration thickness_duration;
  VisibilitySample sample;
  bool visible;
  Instant now;
};

// Steps the fade toward shown or hidden and arms the hide timer; answers whether the bars
// should show.
bool update_visibility(ScrollbarState& s, ScrollbarMode mode, const theme::ScrollbarTheme& theme, bool reduce_motion,
                       Instant now, zoda::EntityId view, Window& window, Context<ScrollbarState>& cx) {
  const bool hovered = s.hovered_track || s.hovered_thumb;
  const bool recently_active = s.last_activity && now - *s.last_activity < theme.idle_delay;
  const float opacity = s.visibility.sample(now).opacity;
  const bool visible = mode == ScrollbarMode::Always || s.dragging.has_value() ||
                       (hovered && mode == ScrollbarMode::Hover) ||
                       (hovered && mode == ScrollbarMode::Scrolling && opacity > 0) || recently_active;
  const float target = visible ? 1.0f : 0.0f;

  const bool slide = s.hovered_thumb && mode == ScrollbarMode::Hover ? theme.slide_in_on_thumb_hover : theme.slide_in;
  const bool instant = reduce_motion || mode == ScrollbarMode::Always;
  const Duration d = instant ? Duration{} : visible ? theme.show_duration : theme.hide_duration;
  if (d.is_zero()) {
    s.visibility = {Tween{now, {}, target, target}, Tween{now, {}, target, target}};
  } else if (!(s.visibility.opacity.to == target && s.visibility.reveal.to == target && s.slide_flag == slide)) {
    // A tween toward the target from where the fade is now, as long as the way left asks.
    const VisibilitySample current = s.visibility.sample(now);
    const float reveal_start = visible && !slide ? 1.0f : current.reveal;
    const Duration length =
        scaled_duration(d, std::max(std::fabs(target - current.opacity), std::fabs(target - reveal_start)));
    s.visibility = {Tween{now, length, current.opacity, target}, Tween{now, length, reveal_start, target}};
  }
  s.slide_flag = slide;

  // Re-render once the idle delay is over, so that the bars fade out without further input.
  if (!s.dragging && !hovered && recently_active && !s.idle_timer_armed) {
    s.idle_timer_armed = true;
    s.idle_timer = timer::after_delay(window, cx, theme.idle_delay - (now - *s.last_activity),
                                      [view](ScrollbarState& later, Window&, Context<ScrollbarState>& lcx) {
                                        later.idle_timer_armed = false;
                                        lcx.app().notify(view);
                                      });
  }
  return visible;
}

// The bar of `axis`, when its content overflows the viewport.
std::optional<AxisLayout> lay_out_bar(const BarFrame& f, ScrollbarAxis axis, ScrollbarState& s, Window& window) {
  const bool vertical = detail::is_vertical(axis);
  const Pixels viewport_len = vertical ? f.viewport.size.height : f.viewport.size.width;
  const Pixels content_len = vertical ? f.content.height : f.content.width;
  if (!std::isfinite(viewport_len.value) || !std::isfinite(content_len.value) || !(content_len > viewport_len))
    return std::nullopt;
  // With both bars the horizontal one leaves the corner to the vertical one.
  const Pixels corner = !vertical && f.both ? f.size : Pixels{0};

  AxisLayout bar;
  bar.axis = axis;
  bar.bar_size = f.size;
  bar.track_bounds = vertical ? Bounds<Pixels>{{f.viewport.right() - f.size, f.viewport.origin.y},
                                               {f.size, f.viewport.size.height}}
                              : Bounds<Pixels>{{f.viewport.origin.x, f.viewport.bottom() - f.size},
                                               {f.viewport.size.width, f.size}};
  const InteractionState state = interaction_state(s, axis);
  const ResolvedTrack track = resolve_track(f.track, f.theme.track, state);
  const ResolvedThumb thumb = resolve_thumb(f.thumb, f.theme.thumb, state, f.foreground);
  bar.track_background = track.background;
  bar.track_border = track.border;
  bar.thumb_background = thumb.background;
  bar.thumb_radius = thumb.radius;

  bool running = false;
  const Pixels thickness{
      s.thickness[detail::slot_of(axis)].advance(f.now, thumb.thickness.value, f.thickness_duration, running)};
  if (running) window.request_animation_frame();

  const Pixels track_start = vertical ? f.viewport.origin.y : f.viewport.origin.x;
  bar.geometry = detail::thumb_geometry(track_start, viewport_len, content_len, thumb.min_length, thumb.inset, corner);
  bar.active_geometry = detail::thumb_geometry(track_start, viewport_len, content_len, f.active.thumb.min_length,
                                               f.active.thumb.inset, corner);
  // Across the bar the hit band is the bar's whole size and the painted thumb its thickness,
  // both `inset` from the outer edge (the inset as styled, not as clamped along the axis).
  const Pixels start = detail::thumb_start(bar.geometry, detail::along(f.offset, axis));
  const Pixels length = bar.geometry.visual_len;
  if (vertical) {
    const Pixels edge = f.viewport.right() - thumb.inset;
    bar.thumb_hit_bounds = {{edge - f.size, start}, {f.size, length}};
    bar.thumb_origin = {edge - thickness, start};
    bar.thumb_size = {thickness, length};
  } else {
    const Pixels edge = f.viewport.bottom() - thumb.inset;
    bar.thumb_hit_bounds = {{start, edge - f.size}, {length, f.size}};
    bar.thumb_origin = {start, edge - thickness};
    bar.thumb_size = {length, thickness};
  }
  bar.opacity = f.sample.opacity;
  bar.reveal = f.sample.reveal;
  bar.target_visible = f.visible;
  bar.track_hitbox = window.with_content_mask(ContentMask<Pixels>{bar.track_bounds}, [&](Window& w) {
    return w.insert_hitbox(bar.track_bounds, zoda::HitboxMode::PassThrough);
  });
  return bar;
}

}  // namespace

namespace detail {

const theme::Theme& current_theme(const App& app) {
  static const theme::Theme fallback;
  const theme::Theme* installed = app.try_global<theme::Theme>();
  return installed ? *installed : fallback;
}

}  // namespace detail

PrepaintState Scrollbar::prepaint(const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId*,
                                  Bounds<Pixels> bounds, RequestLayoutState&, Window& window, App& app) {
  PrepaintState out;
  const Bounds<Pixels> viewport = viewport_ ? *viewport_ : viewport_from_layout_ ? bounds : handle_->viewport_bounds();
  out.hitbox = window.with_content_mask(ContentMask<Pixels>{viewport}, [&](Window& w) {
    return w.insert_hitbox(viewport, zoda::HitboxMode::PassThrough);
  });
  // The element always has an id; without one there is nowhere to keep the state.
  if (!global_id) return out;
  out.slot = scrollbar_slot(*global_id, window, app);

  const theme::Theme& theme = detail::current_theme(app);
  const ScrollbarMode mode = mode_ ? *mode_ : theme.scrollbar.mode;
  const zoda::EntityId view = window.current_view();
  const Size<Pixels> content = scroll_size_ ? *scroll_size_ : handle_->content_size();
  Point<Pixels> offset = handle_->offset();

  out.slot->state.update(app, [&](ScrollbarState& s, Context<ScrollbarState>& cx) {
    const Instant now = app.background_executor().now();
    // Activity: the offset moved since the last look. A component that is not a number stays
    // as last seen.
    if (!std::isfinite(offset.x.value)) offset.x = s.last_offset.x;
    if (!std::isfinite(offset.y.value)) offset.y = s.last_offset.y;
    if (offset != s.last_offset) {
      s.last_activity = now;
      s.last_offset = offset;
    }

    const bool visible = update_visibility(s, mode, theme.scrollbar, app.reduce_motion(), now, view, window, cx);
    const VisibilitySample sample = s.visibility.sample(now);
    if (sample.animating) window.request_animation_frame();

    const Hsla foreground = theme.tokens.colors.foreground;
    const BarFrame frame{track_,
                         thumb_,
                         theme.scrollbar,
                         foreground,
                         style_for_active(track_, theme.scrollbar.track, thumb_, theme.scrollbar.thumb, foreground),
                         viewport,
                         content,
                         offset,
                         track_size(track_, theme.scrollbar.track),
                         axis_ == ScrollbarAxis::Both,
                         app.reduce_motion() ? Duration{} : theme.scrollbar.thickness_duration,
                         sample,
                         visible,
                         now};
    // Horizontal first.
    for (ScrollbarAxis axis : {ScrollbarAxis::Horizontal, ScrollbarAxis::Vertical}) {
      if (axis_ != ScrollbarAxis::Both && axis_ != axis) continue;
      if (std::optional<AxisLayout> bar = lay_out_bar(frame, axis, s, window)) out.axes.push_back(*bar);
    }
  });
  return out;
}

}  // namespace dedo_rive::scrollbar
