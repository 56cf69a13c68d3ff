// Painting a styled box through the window, its overflow clip, and object fitting.
#include <cstddef>
#include <cstring>

#include "zoda/scene/scene.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zoda::style {

namespace {

scene::BorderStyle scene_border_style(BorderStyle style) {
  return style == BorderStyle::Dashed ? scene::BorderStyle::Dashed : scene::BorderStyle::Solid;
}

Edges<Pixels> resolve(const Edges<AbsoluteLength>& edges, Pixels rem_size) {
  return {edges.top.to_pixels(rem_size), edges.right.to_pixels(rem_size), edges.bottom.to_pixels(rem_size),
          edges.left.to_pixels(rem_size)};
}

// Each radius in pixels, none beyond `limit` (min_of's total order, so NaN and signed zeros
// come out as they would one by one).
Corners<Pixels> resolve_radii(const Corners<AbsoluteLength>& radii, Pixels rem_size, Pixels limit) {
#if defined(__SSE2__)
  // Four corners in two registers, each corner a unit word and a value; no branch per corner.
  static_assert(sizeof(Corners<AbsoluteLength>) == 32 && offsetof(AbsoluteLength, value) == 4);
  static_assert(sizeof(Corners<Pixels>) == 16);
  __m128 halves[2];
  std::memcpy(halves, &radii, sizeof halves);
  const __m128 first = halves[0], second = halves[1];
  const __m128 values = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
  // The unit is the low byte of its word; the rest is padding.
  const __m128i units = _mm_and_si128(_mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))),
                                      _mm_set1_epi32(0xff));
  const __m128i in_pixels = _mm_cmpeq_epi32(units, _mm_set1_epi32(int(AbsoluteLength::Unit::Pixels)));
  const __m128i scaled = _mm_castps_si128(_mm_mul_ps(values, _mm_set1_ps(rem_size.value)));
  const __m128i lengths =
      _mm_or_si128(_mm_and_si128(in_pixels, _mm_castps_si128(values)), _mm_andnot_si128(in_pixels, scaled));
  auto key = [](__m128i bits) { return _mm_xor_si128(bits, _mm_srli_epi32(_mm_srai_epi32(bits, 31), 1)); };
  const __m128i limits = _mm_castps_si128(_mm_set1_ps(limit.value));
  const __m128i take_limit = _mm_cmplt_epi32(key(limits), key(lengths));
  const __m128i clamped = _mm_or_si128(_mm_and_si128(take_limit, limits), _mm_andnot_si128(take_limit, lengths));
  Corners<Pixels> out;
  _mm_storeu_ps(&out.top_left.value, _mm_castsi128_ps(clamped));  // the four corners in order
  return out;
#else
  auto radius = [&](AbsoluteLength r) { return min_of(r.to_pixels(rem_size), limit); };
  return {radius(radii.top_left), radius(radii.top_right), radius(radii.bottom_right), radius(radii.bottom_left)};
#endif
}

}  // namespace

void Style::paint(const Bounds<Pixels>& bounds, Window& window, App& app, FnRef<void(Window&, App&)> content) const {
  Pixels rem_size = window.rem_size();
  // No radius exceeds half the shorter side.
  Pixels limit = min_of(bounds.size.width, bounds.size.height) / 2;
  BoxParams box{bounds, resolve_radii(corner_radii, rem_size, limit), nullptr, {}, box_shadow, nullptr, {},
                scene_border_style(border_style)};
  if (background && !background->background.is_transparent()) {
    // The background quad's border carries the fill's base colour at alpha 0.
    const Background& fill = background->background;
    box.background = &fill;
    box.background_base = fill.tag == color::BackgroundTag::LinearGradient ? fill.colors[0].color : fill.solid;
  }
  if (is_border_visible()) {
    box.border_color = &*border_color;
    box.border_widths = resolve(border_widths, rem_size);
  }
  window.paint_box(box, app, content);
}

bool Style::is_border_visible() const {
  if (!border_color || border_color->a == 0) return false;
  const Edges<AbsoluteLength>& w = border_widths;
  return w.top.value != 0 || w.right.value != 0 || w.bottom.value != 0 || w.left.value != 0;
}

std::optional<scene::ContentMask<Pixels>> Style::overflow_mask(const Bounds<Pixels>& bounds, Pixels rem_size) const {
  bool clip_x = overflow.x != Overflow::Visible;
  bool clip_y = overflow.y != Overflow::Visible;
  if (!clip_x && !clip_y) return std::nullopt;
  Pixels left = bounds.origin.x, top = bounds.origin.y, right = bounds.right(), bottom = bounds.bottom();
  Pixels inner_left = left, inner_top = top, inner_right = right, inner_bottom = bottom;
  if (border_color && border_color->a != 0) {
    Edges<Pixels> widths = resolve(border_widths, rem_size);
    inner_left = left + widths.left;
    inner_top = top + widths.top;
    inner_right = right - widths.right;
    inner_bottom = bottom - widths.bottom;
  }
  // One clipping axis: the full bounds along it, inside the border along the other.
  Pixels x0 = clip_y ? inner_left : left, x1 = clip_y ? inner_right : right;
  Pixels y0 = clip_x ? inner_top : top, y1 = clip_x ? inner_bottom : bottom;
  return scene::ContentMask<Pixels>{{{x0, y0}, {x1 - x0, y1 - y0}}};
}

Bounds<Pixels> get_bounds(ObjectFit fit, const Bounds<Pixels>& bounds, Size<uint32_t> natural_size) {
  if (fit == ObjectFit::Fill) return bounds;
  float W = bounds.size.width.value, H = bounds.size.height.value;
  float w = float(natural_size.width), h = float(natural_size.height);
  auto centred = [&](float width, float height) {
    return Bounds<Pixels>{{bounds.origin.x + px((W - width) * 0.5f), bounds.origin.y + px((H - height) * 0.5f)},
                          {px(width), px(height)}};
  };
  // Content without area would give infinite or NaN sizes: it shows nothing, centred.
  if (natural_size.width == 0 || natural_size.height == 0) return centred(0, 0);
  bool wider = W / H > w / h;
  switch (fit) {
    case ObjectFit::Fill: break;
    case ObjectFit::Contain: return wider ? centred(H / h * w, H) : centred(W, W / w * h);
    case ObjectFit::Cover: return wider ? centred(W, W / w * h) : centred(H / h * w, H);
    case ObjectFit::ScaleDown:
      if (W >= w && H >= h) return centred(w, h);
      return wider ? centred(H / h * w, H) : centred(W, W / w * h);
    case ObjectFit::None: return {bounds.origin, {px(w), px(h)}};
  }
  return bounds;
}

}  // namespace zoda::style
