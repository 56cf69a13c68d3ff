#include "kit/base/scrollbar/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "kit/base/scrollbar/scrollbar_internal.h"
#include "kit/base/theme/theme.h"
#include "kit/base/timer/after_delay.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/style/style.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::scrollbar {

namespace {

using zoda::App;
using zoda::Window;
using zoda::app::context::Context;
using zoda::scene::ContentMask;

// Absolutely placed over the whole parent.
const zoda::style::Style& overlay_style() {
  static const zoda::style::Style style = [] {
    zoda::style::Style s;
    s.position = zoda::style::Position::Absolute;
    s.size.width = zoda::Length::fraction(1.0f);
    s.size.height = zoda::Length::fraction(1.0f);
    s.flex_grow = 1;
    s.flex_shrink = 1;
    return s;
  }();
  return style;
}

const theme::Theme& current_theme(const App& app) {
  static const theme::Theme fallback;
  const theme::Theme* installed = app.try_global<theme::Theme>();
  return installed ? *installed : fallback;
}

Duration scaled(Duration d, float factor) {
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

// What prepaint reads once for every bar.
struct FrameInputs {
  Bounds<Pixels> viewport;
  Size<Pixels> content;
  Point<Pixels> offset;
  ScrollbarMode mode;
  bool visible;
  VisibilitySample sample;
  Duration thickness_duration;
  Instant now;
};

}  // namespace

Scrollbar::Scrollbar(SharedScrollbarHandle handle, std::source_location location)
    : id_(ElementId::code_location(zoda::window::CodeLocation::from(location))),
      location_(location),
      handle_(std::move(handle)) {}

Scrollbar&& Scrollbar::id(ElementId id) && {
  id_ = std::move(id);
  return std::move(*this);
}
Scrollbar&& Scrollbar::axis(ScrollbarAxis axis) && {
  axis_ = axis;
  return std::move(*this);
}
Scrollbar&& Scrollbar::mode(ScrollbarMode mode) && {
  mode_ = mode;
  return std::move(*this);
}
Scrollbar&& Scrollbar::scroll_size(Size<Pixels> size) && {
  scroll_size_ = size;
  return std::move(*this);
}
Scrollbar&& Scrollbar::viewport(Bounds<Pixels> bounds) && {
  viewport_ = bounds;
  return std::move(*this);
}
Scrollbar&& Scrollbar::viewport_from_layout(bool from_layout) && {
  viewport_from_layout_ = from_layout;
  return std::move(*this);
}
Scrollbar&& Scrollbar::drag_notify_rate(uint64_t rate) && {
  drag_notify_rate_ = std::max<uint64_t>(rate, 1);
  return std::move(*this);
}
Scrollbar&& Scrollbar::track_style(TrackStyle style) && {
  track_.normal = style;
  return std::move(*this);
}
Scrollbar&& Scrollbar::track_hovered_style(TrackStyle style) && {
  track_.hovered = style;
  return std::move(*this);
}
Scrollbar&& Scrollbar::track_active_style(TrackStyle style) && {
  track_.active = style;
  return std::move(*this);
}
Scrollbar&& Scrollbar::thumb_style(ThumbStyle style) && {
  thumb_.normal = std::move(style);
  return std::move(*this);
}
Scrollbar&& Scrollbar::thumb_hovered_style(ThumbStyle style) && {
  thumb_.hovered = std::move(style);
  return std::move(*this);
}
Scrollbar&& Scrollbar::thumb_active_style(ThumbStyle style) && {
  thumb_.active = std::move(style);
  return std::move(*this);
}

std::pair<zoda::LayoutId, Scrollbar::RequestLayoutState> Scrollbar::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  return {window.request_layout(overlay_style(), {}, app), {}};
}

PrepaintState Scrollbar::prepaint(const zoda::GlobalElementId* global_id, const zoda::inspector::InspectorElementId*,
                                  Bounds<Pixels> bounds, RequestLayoutState&, Window& window, App& app) {
  using detail::along;
  using detail::is_vertical;

  PrepaintState out;
  const Bounds<Pixels> viewport = viewport_ ? *viewport_ : viewport_from_layout_ ? bounds : handle_->viewport_bounds();
  out.hitbox = window.with_content_mask(ContentMask<Pixels>{viewport}, [&](Window& w) {
    return w.insert_hitbox(viewport, zoda::HitboxMode::PassThrough);
  });
  // The element always has an id; without one there is nowhere to keep the state.
  if (!global_id) return out;
  out.slot = scrollbar_slot(*global_id, window, app);

  const theme::Theme& theme = current_theme(app);
  const theme::ScrollbarTheme& bar_theme = theme.scrollbar;
  const ScrollbarMode mode = mode_ ? *mode_ : bar_theme.mode;
  const bool reduce_motion = app.reduce_motion();
  const bool instant_fade = reduce_motion || mode == ScrollbarMode::Always;
  const Duration show = instant_fade ? Duration{} : bar_theme.show_duration;
  const Duration hide = instant_fade ? Duration{} : bar_theme.hide_duration;
  const zoda::EntityId view = window.current_view();
  const Size<Pixels> content = scroll_size_ ? *scroll_size_ : handle_->content_size();
  Point<Pixels> offset = handle_->offset();

  out.slot->state.update(app, [&](ScrollbarState& s, Context<ScrollbarState>& cx) {
    FrameInputs in{viewport, content, {}, mode, false, {}, reduce_motion ? Duration{} : bar_theme.thickness_duration,
                   app.background_executor().now()};
    const Instant now = in.now;

    // Activity: the offset moved since the last look. A component that is not a number stays
    // as last seen.
    if (!std::isfinite(offset.x.value)) offset.x = s.last_offset.x;
    if (!std::isfinite(offset.y.value)) offset.y = s.last_offset.y;
    in.offset = offset;
    if (offset != s.last_offset) {
      s.last_activity = now;
      s.last_offset = offset;
    }

    // Whether the bars should show.
    const bool hovered = s.hovered_track || s.hovered_thumb;
    const bool recently_active = s.last_activity && now - *s.last_activity < bar_theme.idle_delay;
    const float opacity_now = s.visibility.sample(now).opacity;
    in.visible = mode == ScrollbarMode::Always || s.dragging.has_value() || (hovered && mode == ScrollbarMode::Hover) ||
                 (hovered && mode == ScrollbarMode::Scrolling && opacity_now > 0) || recently_active;
    const float target = in.visible ? 1.0f : 0.0f;

    // The fade toward it.
    const bool slide =
        s.hovered_thumb && mode == ScrollbarMode::Hover ? bar_theme.slide_in_on_thumb_hover : bar_theme.slide_in;
    const Duration d = in.visible ? show : hide;
    if (d.is_zero()) {
      s.visibility = {Tween{now, {}, target, target}, Tween{now, {}, target, target}};
    } else if (!(s.visibility.opacity.to == target && s.visibility.reveal.to == target && s.slide_flag == slide)) {
      const VisibilitySample current = s.visibility.sample(now);
      const float reveal_start = in.visible && !slide ? 1.0f : current.reveal;
      const Duration length =
          scaled(d, std::max(std::fabs(target - current.opacity), std::fabs(target - reveal_start)));
      s.visibility = {Tween{now, length, current.opacity, target}, Tween{now, length, reveal_start, target}};
    }
    s.slide_flag = slide;
    in.sample = s.visibility.sample(now);
    if (in.sample.animating) window.request_animation_frame();

    // Re-render once the idle delay is over, so that the bars fade out without further input.
    if (!s.dragging && !hovered && recently_active && !s.idle_timer_armed) {
      s.idle_timer_armed = true;
      s.idle_timer = timer::after_delay(window, cx, bar_theme.idle_delay - (now - *s.last_activity),
                                        [view](ScrollbarState& later, Window&, Context<ScrollbarState>& lcx) {
                                          later.idle_timer_armed = false;
                                          lcx.app().notify(view);
                                        });
    }

    // The bars, horizontal first.
    const Pixels size = track_size(track_, bar_theme.track);
    const Hsla foreground = theme.tokens.colors.foreground;
    const ActiveStyles active = style_for_active(track_, bar_theme.track, thumb_, bar_theme.thumb, foreground);
    auto lay_out = [&](ScrollbarAxis axis) {
      const bool vertical = is_vertical(axis);
      const Pixels viewport_len = vertical ? in.viewport.size.height : in.viewport.size.width;
      const Pixels content_len = vertical ? in.content.height : in.content.width;
      const Pixels corner = !vertical && axis_ == ScrollbarAxis::Both ? size : Pixels{0};
      if (!std::isfinite(viewport_len.value) || !std::isfinite(content_len.value) || !(content_len > viewport_len))
        return;

      AxisLayout bar;
      bar.axis = axis;
      bar.bar_size = size;
      bar.track_bounds = vertical ? Bounds<Pixels>{{in.viewport.right() - size, in.viewport.origin.y},
                                                   {size, in.viewport.size.height}}
                                  : Bounds<Pixels>{{in.viewport.origin.x, in.viewport.bottom() - size},
                                                   {in.viewport.size.width, size}};
      const InteractionState state = interaction_state(s, axis);
      const ResolvedTrack track = resolve_track(track_, bar_theme.track, state);
      const ResolvedThumb thumb = resolve_thumb(thumb_, bar_theme.thumb, state, foreground);
      bar.track_background = track.background;
      bar.track_border = track.border;
      bar.thumb_background = thumb.background;
      bar.thumb_radius = thumb.radius;

      bool running = false;
      const Pixels thickness{
          s.thickness[detail::slot_of(axis)].advance(now, thumb.thickness.value, in.thickness_duration, running)};
      if (running) window.request_animation_frame();

      const Pixels track_start = vertical ? in.viewport.origin.y : in.viewport.origin.x;
      bar.geometry = detail::thumb_geometry(track_start, viewport_len, content_len, thumb.min_length, thumb.inset, corner);
      bar.active_geometry = detail::thumb_geometry(track_start, viewport_len, content_len, active.thumb.min_length,
                                                   active.thumb.inset, corner);
      const Pixels start = detail::thumb_start(bar.geometry, along(in.offset, axis));
      const Pixels length = bar.geometry.visual_len;
      if (vertical) {
        const Pixels edge = in.viewport.right() - thumb.inset;
        bar.thumb_hit_bounds = {{edge - size, start}, {size, length}};
        bar.thumb_origin = {edge - thickness, start};
        bar.thumb_size = {thickness, length};
      } else {
        const Pixels edge = in.viewport.bottom() - thumb.inset;
        bar.thumb_hit_bounds = {{start, edge - size}, {length, size}};
        bar.thumb_origin = {start, edge - thickness};
        bar.thumb_size = {length, thickness};
      }
      bar.opacity = in.sample.opacity;
      bar.reveal = in.sample.reveal;
      bar.target_visible = in.visible;
      bar.track_hitbox = window.with_content_mask(ContentMask<Pixels>{bar.track_bounds}, [&](Window& w) {
        return w.insert_hitbox(bar.track_bounds, zoda::HitboxMode::PassThrough);
      });
      out.axes.push_back(bar);
    };
    if (axis_ != ScrollbarAxis::Vertical) lay_out(ScrollbarAxis::Horizontal);
    if (axis_ != ScrollbarAxis::Horizontal) lay_out(ScrollbarAxis::Vertical);
  });
  return out;
}

}  // namespace dedo_rive::scrollbar
