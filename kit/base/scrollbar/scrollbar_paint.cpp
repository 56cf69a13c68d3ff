/*
 * Draws the bars laid out by prepaint and hooks up their input. Paint first stores the frame's
 * layouts and settings in the slot, then paints each bar and registers its listeners, clipped to
 * the element's bounds. The listeners keep only the slot and a bar index, so the stored axes must
 * keep the order in which they are registered here.
 */
#include <algorithm>

#include "kit/base/scrollbar/scrollbar_internal.h"
#include "zoda/app/app.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace dedo_rive::scrollbar {

namespace {

using zoda::App;
using zoda::Window;

Bounds<Pixels> moved(Bounds<Pixels> bounds, Point<Pixels> by) {
  bounds.origin = {bounds.origin.x + by.x, bounds.origin.y + by.y};
  return bounds;
}

void paint_bar(const AxisLayout& bar, Pixels md_radius, Window& window) {
  // A bar on its way out has slid toward the outer edge by what is left of its reveal.
  const Pixels slide{bar.bar_size.value * (1.0f - detail::clamp01(bar.reveal))};
  // Only the drawing shifts; hit areas stay put. A vertical bar of size 12 at reveal 0.25 is drawn
  // 9 to the right.
  const Point<Pixels> shift = detail::is_vertical(bar.axis) ? Point<Pixels>{slide, Pixels{0}} : Point<Pixels>{Pixels{0}, slide};
  const float opacity = detail::clamp01(bar.opacity);
  Hsla track_color = bar.track_background;
  track_color.a *= opacity;
  const Bounds<Pixels> thumb = moved({bar.thumb_origin, bar.thumb_size}, shift);
  // A theme whose medium radius is 0 gets square thumbs whatever their style says. Otherwise half
  // the shorter side is the limit: radius 8 on a thumb 6 thick becomes 3.
  const Pixels radius{md_radius.value == 0
                          ? 0.0f
                          : std::min({bar.thumb_radius.value, thumb.size.width.value / 2, thumb.size.height.value / 2})};

  window.set_cursor_style(zoda::style::CursorStyle::Default, bar.track_hitbox);
  const Bounds<Pixels> clip = window.content_mask().bounds;
  if (!(clip.size.width.value > 0) || !(clip.size.height.value > 0)) return;
  window.paint_layer(clip, [&](Window& w) {
    w.paint_quad(zoda::QuadParams{moved(bar.track_bounds, shift), {}, zoda::Background::from(track_color), {}, {}});
    w.paint_quad(zoda::QuadParams{thumb, zoda::Corners<Pixels>::all(radius), bar.thumb_background.opacity(opacity), {}, {}});
  });
}

}  // namespace

void Scrollbar::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
                      RequestLayoutState&, PrepaintState& prepainted, Window& window, App& app) {
  // Prepaint leaves the slot empty when the element has no global id; then nothing is drawn or
  // registered.
  if (!prepainted.slot) return;
  const theme::Theme& theme = detail::current_theme(app);
  {
    // The scope ends this exclusive borrow before painting starts. The record is replaced even
    // when no bar is shown, so an old index finds no bar.
    zoda::RefMut<PaintedScrollbar> painted = prepainted.slot->painted.borrow_mut();
    painted->handle = handle_;
    painted->view = window.current_view();
    painted->axes = prepainted.axes;
    painted->bounds = bounds;
    painted->mode = mode_ ? *mode_ : theme.scrollbar.mode;
    painted->notify_interval = detail::notify_interval(drag_notify_rate_);
  }
  window.with_content_mask(zoda::scene::ContentMask<Pixels>{bounds}, [&](Window& w) {
    for (size_t i = 0; i < prepainted.axes.size(); ++i) {
      const AxisLayout& bar = prepainted.axes[i];
      paint_bar(bar, theme.tokens.radius.md, w);
      // A fully hidden bar takes no mouse presses, leaving them to the content below, but still
      // hears moves so that hovering can reveal it.
      detail::register_handlers(prepainted.slot, static_cast<uint8_t>(i), bar.opacity > 0 || bar.target_visible, w);
    }
  });
}

}  // namespace dedo_rive::scrollbar
