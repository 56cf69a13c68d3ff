// The window's paint operations: vector primitives (quads, shadows, decorations, paths, layers)
// and atlas sprites (glyphs, emoji, images, icons), from logical pixels to the device pixels of
// the scene.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "zoda/app/app.h"
#include "zoda/assets/assets.h"
#include "zoda/platform/platform.h"
#include "zoda/style/style.h"
#include "zoda/image/svg_renderer.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/border_pieces.h"
#include "zoda/window/frame/device_pixels.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/frame/paint_state.h"
#include "zoda/window/window_state.h"

namespace zoda::window {

using platform::atlas::AtlasBuildResult;
using platform::text_system::GlyphRenderParams;
using platform::text_system::TextRenderingMode;
using detail::PaintedGlyph;
using scene::ContentMask;
using border_pieces::kWholeQuad;

namespace {

ScaledPixels snap(Pixels v, float scale) { return ScaledPixels(device_pixels::snap(v.value, scale)); }

Point<ScaledPixels> snap(Point<Pixels> p, float scale) { return {snap(p.x, scale), snap(p.y, scale)}; }

Bounds<ScaledPixels> snap(const Bounds<Pixels>& b, float scale) { return device_pixels::snap_bounds(b, scale); }

using device_pixels::scale_outward;

ScaledPixels hairline(Pixels v, float scale) { return ScaledPixels(device_pixels::hairline(v.value, scale)); }

ScaledPixels scaled(Pixels v, float scale) { return ScaledPixels(v.value * scale); }

Corners<ScaledPixels> scaled(const Corners<Pixels>& c, float scale) {
  return {scaled(c.top_left, scale), scaled(c.top_right, scale), scaled(c.bottom_right, scale),
          scaled(c.bottom_left, scale)};
}

float clamped(float opacity) { return std::clamp(opacity, 0.0f, 1.0f); }

Hsla with_alpha_times(Hsla color, float factor) {
  color.a *= factor;
  return color;
}

Hsla transparent(Hsla color) {
  color.a = 0;
  return color;
}

[[maybe_unused]] bool positive(ScaledPixels v) { return ScaledPixels(0) < v; }

Bounds<ScaledPixels> device_bounds(Bounds<DevicePixels> b) {
  return {{ScaledPixels(float(b.origin.x.value)), ScaledPixels(float(b.origin.y.value))},
          {ScaledPixels(float(b.size.width.value)), ScaledPixels(float(b.size.height.value))}};
}

// The atlas's answer for a producer that never answers "nothing".
Result<AtlasTile> required_tile(Result<std::optional<AtlasTile>> tile, std::string_view contract) {
  if (!tile) return std::unexpected(std::move(tile.error()));
  if (!*tile) fatal(contract);
  return **tile;
}

constexpr std::string_view kGlyphCallbackContract = "Callback above only errors or returns Some";

// Coverage of a glyph from the platform text system, in the atlas's form.
AtlasBuildResult rasterize(PlatformTextSystem& platform, const GlyphRenderParams& params,
                           Bounds<DevicePixels> raster_bounds) {
  auto raster = platform.rasterize_glyph(params, raster_bounds);
  if (!raster) return std::unexpected(std::move(raster.error()));
  return AtlasPixels{raster->size, std::move(raster->bytes)};
}

// A whole device-pixel count from a float, saturated (NaN gives 0): bounds out of all
// proportion must not overflow.
int32_t to_device(float v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

// Half-away-from-zero rounding of a tile length.
int32_t round_away(float v) { return to_device(std::round(v)); }

}  // namespace

// ---- the painting state

scene::Scene& Window::next_frame_scene() { return next_frame().scene; }
text_system::WindowTextSystem& Window::text_system() const { return *paint_state().text_system; }
TextRenderingMode Window::text_rendering_mode() const { return paint_state().text_rendering_mode; }
void Window::set_text_rendering_mode(TextRenderingMode mode) { paint_state().text_rendering_mode = mode; }

// ---- vector primitives

Window::DeviceContext Window::device_context() {
  detail::WindowState& state = *state_;
  const float s = state.scale_factor;
  if (state.device_mask_changes != state.paint_context_changes) {
    const auto& masks = state.content_mask_stack;
    const Bounds<Pixels> mask = masks.empty() ? Bounds<Pixels>{{}, state.viewport_size} : masks.back().bounds;
    state.device_mask = {scale_outward(mask, s)};
    state.device_mask_changes = state.paint_context_changes;
  }
  return DeviceContext{state.next().scene, s, clamped(state.element_opacity), state.device_mask,
                       state.paint_context_changes};
}

inline bool Window::still_in(const DeviceContext& cx) {
  // Nothing it was made from has been set since (setting a value back counts too).
  detail::WindowState& state = *state_;
  return cx.changes == state.paint_context_changes && &state.next().scene == &cx.scene;
}

namespace {

// A quad's record from its device geometry; answers whether its background shows.
bool write_quad(scene::Quad& quad, const Bounds<ScaledPixels>& bounds, const Corners<ScaledPixels>& radii,
                const Edges<ScaledPixels>& widths, const Background& fill, const Hsla& border_color,
                scene::BorderStyle style, const ContentMask<ScaledPixels>& mask, float opacity) {
  // Field by field: a record built at once is zeroed first, a block fill that costs more than
  // the record.
  quad.order = 0;
  quad.border_style = style;
  quad.bounds = bounds;
  quad.content_mask = mask;
  quad.background = fill;
  quad.background.solid.a *= opacity;
  quad.background.colors[0].color.a *= opacity;
  quad.background.colors[1].color.a *= opacity;
  quad.border_color = with_alpha_times(border_color, opacity);
  quad.corner_radii = radii;
  quad.border_widths = widths;
  const Background& shown = quad.background;
  return shown.tag == color::BackgroundTag::LinearGradient
             ? (shown.colors[0].color.a != 0 || shown.colors[1].color.a != 0)
             : shown.solid.a != 0;
}

#if defined(__SSE2__)
// `with_alpha_times` on lanes (h, s, l, a): the alpha alone is multiplied, so the other bits stay
// as they are.
__m128 alpha_times_lanes(__m128 color, __m128 factor) {
  // The alpha swapped into lane 0, multiplied alone, swapped back.
  __m128 alpha_first = _mm_mul_ss(_mm_shuffle_ps(color, color, _MM_SHUFFLE(0, 2, 1, 3)), factor);
  return _mm_shuffle_ps(alpha_first, alpha_first, _MM_SHUFFLE(0, 2, 1, 3));
}

// A record of sixteen-byte pieces stored piece by piece: a copy of the whole would be a call to
// memcpy.
template <class Record, size_t N>
void store_pieces(Record& record, const __m128 (&pieces)[N]) {
  static_assert(sizeof(Record) >= N * 16);
  std::byte* out = std::as_writable_bytes(std::span(&record, 1)).data();
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((std::memcpy(out + I * 16, &pieces[I], 16)), ...);
  }(std::make_index_sequence<N>());
}

// `write_quad` as sixteen-byte pieces, without its answer.
[[gnu::always_inline]] inline void write_quad_pieces(scene::Quad& quad, const Bounds<ScaledPixels>& bounds,
                                                    const Corners<ScaledPixels>& radii, const Edges<ScaledPixels>& widths,
                                                    const Background& fill, const Hsla& border_color,
                                                    scene::BorderStyle style, const ContentMask<ScaledPixels>& mask,
                                                    float opacity) {
  static_assert(sizeof(scene::Quad) == 160 && offsetof(scene::Quad, bounds) == 8 &&
                offsetof(scene::Quad, content_mask) == 24 && offsetof(scene::Quad, background) == 40 &&
                offsetof(scene::Quad, border_color) == 112 && offsetof(scene::Quad, corner_radii) == 128 &&
                offsetof(scene::Quad, border_widths) == 144 && sizeof(Background) == 72 &&
                offsetof(Background, solid) == 8 && offsetof(Background, gradient_angle_or_pattern_height) == 24 &&
                offsetof(Background, colors) == 28 && sizeof(color::LinearColorStop) == 20);
  const __m128 factor = _mm_set_ss(opacity);
  const __m128 box = _mm_loadu_ps(&bounds.origin.x.value);
  const __m128 clip = _mm_loadu_ps(&mask.bounds.origin.x.value);
  uint64_t tag_and_space;
  std::memcpy(&tag_and_space, &fill, 8);
  const __m128 kinds = _mm_castsi128_ps(_mm_cvtsi64_si128(int64_t(tag_and_space)));  // in the low lanes
  // The fill from its solid colour on, in the record's pieces.
  const __m128 fill_pieces[4] = {_mm_loadu_ps(&fill.solid.h), _mm_loadu_ps(&fill.gradient_angle_or_pattern_height),
                                 _mm_loadu_ps(&fill.colors[0].color.a), _mm_loadu_ps(&fill.colors[1].color.l)};
  // Stop 1's alpha is lane 1 of the last piece: swapped into lane 0, multiplied, swapped back.
  const __m128 last = _mm_mul_ss(_mm_shuffle_ps(fill_pieces[3], fill_pieces[3], _MM_SHUFFLE(3, 2, 0, 1)), factor);
  const __m128 pieces[10] = {
      _mm_movelh_ps(_mm_castsi128_ps(_mm_setr_epi32(0, int32_t(style), 0, 0)), box),
      _mm_shuffle_ps(box, clip, _MM_SHUFFLE(1, 0, 3, 2)),     // size, mask origin
      _mm_movelh_ps(_mm_movehl_ps(clip, clip), kinds),        // mask size, tag, colour space
      alpha_times_lanes(fill_pieces[0], factor),              // the solid colour
      fill_pieces[1],                                         // gradient angle, stop 0's h, s, l
      _mm_mul_ss(fill_pieces[2], factor),                     // stop 0's alpha, percentage, stop 1's h, s
      _mm_shuffle_ps(last, last, _MM_SHUFFLE(3, 2, 0, 1)),    // stop 1's l, alpha, percentage, pad
      alpha_times_lanes(_mm_loadu_ps(&border_color.h), factor),
      _mm_loadu_ps(&radii.top_left.value),
      _mm_loadu_ps(&widths.top.value),
  };
  store_pieces(quad, pieces);
}
#endif

// The records of a border-only quad (its background the colour at alpha 0) with the order
// given, one for each mask: each as `write_quad` writes it.
void write_border_quads(scene::Quad* quads, std::span<const ContentMask<ScaledPixels>> masks, scene::DrawOrder order,
                        scene::BorderStyle style, const Bounds<ScaledPixels>& bounds, const Corners<ScaledPixels>& radii,
                        const Edges<ScaledPixels>& widths, const Hsla& color, float opacity) {
#if defined(__SSE2__)
  // The record as ten 16-byte pieces, the same for every mask but the two that hold it: built
  // once, stored whole.
  static_assert(sizeof(scene::Quad) == 160 && offsetof(scene::Quad, bounds) == 8 &&
                offsetof(scene::Quad, content_mask) == 24 && offsetof(scene::Quad, background) == 40 &&
                offsetof(scene::Quad, border_color) == 112 && offsetof(scene::Quad, corner_radii) == 128 &&
                offsetof(scene::Quad, border_widths) == 144 && sizeof(Background) == 72 &&
                offsetof(Background, solid) == 8 && offsetof(Background, colors) == 28 &&
                sizeof(color::LinearColorStop) == 20 && int(color::BackgroundTag::Solid) == 0 &&
                int(color::ColorSpace::Srgb) == 0);
  const __m128 zero = _mm_setzero_ps();
  const __m128 box = _mm_loadu_ps(&bounds.origin.x.value);
  const __m128 hsla = _mm_loadu_ps(&color.h);
  // Every alpha of the transparent fill is 0 times the opacity (NaN for a NaN opacity).
  const __m128 clear = _mm_mul_ss(zero, _mm_set_ss(opacity));  // (0 × opacity, 0, 0, 0)
  const __m128 head = _mm_movelh_ps(_mm_castsi128_ps(_mm_setr_epi32(int32_t(order), int32_t(style), 0, 0)), box);
  const __m128 solid = _mm_shuffle_ps(hsla, _mm_unpacklo_ps(_mm_movehl_ps(hsla, hsla), clear), _MM_SHUFFLE(1, 0, 1, 0));
  const __m128 first_stop_alpha = clear;  // stop 0's alpha, its percentage, stop 1's h, s
  const __m128 second_stop_alpha = _mm_shuffle_ps(clear, clear, _MM_SHUFFLE(1, 1, 0, 1));  // stop 1's l, alpha, ...
  const __m128 border_color = alpha_times_lanes(hsla, _mm_set_ss(opacity));
  const __m128 corner_radii = _mm_loadu_ps(&radii.top_left.value);
  const __m128 border_widths = _mm_loadu_ps(&widths.top.value);
  // The mask's lanes are left to one unaligned store over the two pieces that hold it.
  const __m128 pieces[10] = {
      head,
      _mm_movehl_ps(zero, box),  // size, then the mask's origin
      zero,                      // the mask's size, then the fill's tag and colour space (0)
      solid,
      zero,  // gradient angle, stop 0's h, s, l
      first_stop_alpha,
      second_stop_alpha,
      border_color,
      corner_radii,
      border_widths,
  };
  auto write = [&](size_t k) {
    store_pieces(quads[k], pieces);
    std::memcpy(&quads[k].content_mask, &masks[k], 16);
  };
  // At most four: the strips around a hole.
  write(0);
  if (masks.size() > 1) write(1);
  if (masks.size() > 2) write(2);
  if (masks.size() > 3) write(3);
#else
  const Background fill = Background::from(transparent(color));
  for (size_t k = 0; k < masks.size(); ++k) {
    (void)write_quad(quads[k], bounds, radii, widths, fill, color, style, masks[k], opacity);
    quads[k].order = order;
  }
#endif
}

// A quad's record in device pixels (step one of painting a quad); answers whether its
// background shows.
bool build_quad(scene::Quad& quad, const QuadParams& params, const ContentMask<ScaledPixels>& mask, float s,
                float opacity) {
  return write_quad(quad, snap(params.bounds, s), scaled(params.corner_radii, s),
                    device_pixels::hairline_edges(params.border_widths, s), params.background, params.border_color,
                    params.border_style, mask, opacity);
}

// Whether a fill shows at the opacity, as `write_quad` answers it.
bool fill_shows(const Background& fill, float opacity) {
  return fill.tag == color::BackgroundTag::LinearGradient
             ? (fill.colors[0].color.a * opacity != 0 || fill.colors[1].color.a * opacity != 0)
             : fill.solid.a * opacity != 0;
}

// What the shadows of one element box share, in device pixels: computed once for all of them.
struct ShadowBase {
  const Bounds<Pixels>& bounds;
  const Corners<Pixels>& radii;
  float scale;
  float opacity;
  const ContentMask<ScaledPixels>& mask;
  Bounds<ScaledPixels> element_bounds;
  Corners<ScaledPixels> element_radii;

  ShadowBase(const Bounds<Pixels>& b, const Corners<Pixels>& r, float s, float o, const ContentMask<ScaledPixels>& m)
      : ShadowBase(b, r, s, o, m, scaled(r, s)) {}
  ShadowBase(const Bounds<Pixels>& b, const Corners<Pixels>& r, float s, float o, const ContentMask<ScaledPixels>& m,
             const Corners<ScaledPixels>& device_radii)
      : bounds(b), radii(r), scale(s), opacity(o), mask(m), element_bounds(scale_outward(b, s)), element_radii(device_radii) {}

  void build(scene::Shadow& record, const style::BoxShadow& shadow) const {
    const bool inset = shadow.inset;
    const float s = scale;
    // Field by field, so the record is not zeroed first.
    record.order = 0;
    record.blur_radius = scaled(shadow.blur_radius, s);
#if defined(__SSE2__)
    static_assert(offsetof(style::BoxShadow, spread_radius) == offsetof(style::BoxShadow, offset) + 12);
    // The rectangle (x + offset x - spread, y + offset y - spread, width + 2 spread, height + 2 spread),
    // the spread negated for an inset shadow; its far lanes subtract a zero, which changes no bits.
    const __m128 lengths = _mm_loadu_ps(&shadow.offset.x.value);  // offset x, offset y, blur, spread
    const __m128 given_spread = _mm_shuffle_ps(lengths, lengths, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 spread = inset ? _mm_xor_ps(given_spread, _mm_set1_ps(-0.0f)) : given_spread;
    const __m128 grow = _mm_shuffle_ps(lengths, _mm_mul_ps(spread, _mm_set1_ps(2.0f)), _MM_SHUFFLE(3, 2, 1, 0));
    const __m128 rect =
        _mm_sub_ps(_mm_add_ps(_mm_loadu_ps(&bounds.origin.x.value), grow), _mm_movelh_ps(spread, _mm_setzero_ps()));
    record.bounds = device_pixels::scale_outward_lanes(rect, s);
    if (inset) {
      // The inner edge follows the spread; a radius below zero in the total order (a negative
      // zero or NaN too) becomes 0.
      const __m128 shrunk = _mm_sub_ps(_mm_loadu_ps(&radii.top_left.value), given_spread);
      const __m128 kept = _mm_andnot_ps(_mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(shrunk), 31)), shrunk);
      _mm_storeu_ps(&record.corner_radii.top_left.value, _mm_mul_ps(kept, _mm_set1_ps(s)));
    } else {
      record.corner_radii = element_radii;
    }
    record.content_mask = mask;
    _mm_storeu_ps(&record.color.h, alpha_times_lanes(_mm_loadu_ps(&shadow.color.h), _mm_set_ss(opacity)));
#else
    Pixels spread = inset ? -shadow.spread_radius : shadow.spread_radius;
    Bounds<Pixels> rect{{bounds.origin.x + shadow.offset.x - spread, bounds.origin.y + shadow.offset.y - spread},
                        {bounds.size.width + spread * 2, bounds.size.height + spread * 2}};
    record.bounds = scale_outward(rect, s);
    if (inset) {
      // The inner edge follows the spread; a radius never goes below zero.
      auto shrink = [&](Pixels r) { return scaled(max_of(r - shadow.spread_radius, px(0)), s); };
      record.corner_radii = {shrink(radii.top_left), shrink(radii.top_right), shrink(radii.bottom_right),
                             shrink(radii.bottom_left)};
    } else {
      record.corner_radii = element_radii;
    }
    record.content_mask = mask;
    record.color = with_alpha_times(shadow.color, opacity);
#endif
    record.element_bounds = element_bounds;
    record.element_corner_radii = element_radii;
    record.inset = inset ? 1u : 0u;
    record.pad = 0;
  }
};

}  // namespace

void Window::paint_quad(const QuadParams& params) {
  DeviceContext cx = device_context();
  scene::Quad quad;
  const bool visible = build_quad(quad, params, cx.mask, cx.scale, cx.opacity);
  if (visible) {
    cx.scene.insert_primitive(quad);
    return;
  }
  insert_border_only(cx, quad);
}

void Window::insert_border_only(const DeviceContext& cx, const scene::Quad& quad) {
  ContentMask<ScaledPixels> pieces[4];
  const size_t count = border_pieces::split(quad.bounds, quad.border_widths, quad.corner_radii, cx.mask, pieces);
  if (count == kWholeQuad) {
    cx.scene.insert_primitive(quad);
  } else {
    cx.scene.insert_quad_pieces(quad, std::span(pieces, count));
  }
}

void Window::paint_shadows(const Bounds<Pixels>& bounds, const Corners<Pixels>& radii,
                           std::span<const style::BoxShadow> shadows, bool inset) {
  bool any = false;
  for (const style::BoxShadow& shadow : shadows) any |= shadow.inset == inset;
  if (!any) return;
  DeviceContext cx = device_context();
  ShadowBase base(bounds, radii, cx.scale, cx.opacity, cx.mask);
  for (const style::BoxShadow& shadow : shadows) {
    if (shadow.inset != inset) continue;
    scene::Shadow record;
    base.build(record, shadow);
    cx.scene.insert_primitive(record);
  }
}

void Window::paint_drop_shadows(const Bounds<Pixels>& bounds, const Corners<Pixels>& corner_radii,
                                std::span<const style::BoxShadow> shadows) {
  paint_shadows(bounds, corner_radii, shadows, false);
}

void Window::paint_inset_shadows(const Bounds<Pixels>& bounds, const Corners<Pixels>& corner_radii,
                                 std::span<const style::BoxShadow> shadows) {
  paint_shadows(bounds, corner_radii, shadows, true);
}

namespace {

// A box beneath its content through the operations one by one, as a group.
[[gnu::noinline]] void paint_box_below_one_by_one(Window& window, scene::Scene& scene, const Bounds<Pixels>& bounds,
                                                  const Corners<Pixels>& radii, const Background* fill,
                                                  const Hsla& border_color, const Edges<Pixels>& border_widths,
                                                  scene::BorderStyle border_style,
                                                  std::span<const style::BoxShadow> shadows) {
  scene.begin_group();
  window.paint_drop_shadows(bounds, radii, shadows);
  if (fill) window.paint_quad(QuadParams{bounds, radii, *fill, border_widths, border_color, border_style});
  window.paint_inset_shadows(bounds, radii, shadows);
  scene.end_group();
}

}  // namespace

[[gnu::always_inline]] inline std::optional<size_t> Window::file_box_below(const DeviceContext& cx, const Bounds<Pixels>& bounds,
                                             const Corners<Pixels>& radii, const Bounds<ScaledPixels>& device_bounds,
                                             const Corners<ScaledPixels>& device_radii, const Background* fill,
                                             const Hsla& border_color, const Edges<Pixels>& border_widths,
                                             const Edges<ScaledPixels>& device_border_widths,
                                             scene::BorderStyle border_style,
                                             std::span<const style::BoxShadow> shadows) {
  // The records are written straight into the scene and filed at once; a box with more shadows
  // than that, or whose background does not show under the opacity (a border-only quad, split
  // around its hole), goes through the operations one by one as a group.
  constexpr size_t kMostShadows = 6;
  if ((fill && !fill_shows(*fill, cx.opacity)) || shadows.size() > kMostShadows) {
    paint_box_below_one_by_one(*this, cx.scene, bounds, radii, fill, border_color, border_widths, border_style, shadows);
    return std::nullopt;
  }
  size_t drops = 0;
  for (const style::BoxShadow& shadow : shadows) drops += shadow.inset ? 0 : 1;
  scene::Scene::BoxRoom room = cx.scene.box_room(shadows.size(), fill != nullptr);
  if (!shadows.empty()) {
    ShadowBase base(bounds, radii, cx.scale, cx.opacity, cx.mask, device_radii);
    scene::Shadow* drop = room.shadows;
    scene::Shadow* inset = room.shadows + drops;
    for (const style::BoxShadow& shadow : shadows) base.build(shadow.inset ? *inset++ : *drop++, shadow);
  }
  if (fill) {
#if defined(__SSE2__)
    write_quad_pieces(*room.background, device_bounds, device_radii, device_border_widths, *fill, border_color,
                      border_style, cx.mask, cx.opacity);
#else
    (void)write_quad(*room.background, device_bounds, device_radii, device_border_widths, *fill, border_color,
                     border_style, cx.mask, cx.opacity);
#endif
  }
  return cx.scene.file_box(drops, shadows.size() - drops, fill != nullptr);
}

void Window::paint_box_below(const QuadParams& box, bool with_background, std::span<const style::BoxShadow> shadows) {
  const DeviceContext cx = device_context();
  (void)file_box_below(cx, box.bounds, box.corner_radii, snap(box.bounds, cx.scale), scaled(box.corner_radii, cx.scale),
                       with_background ? &box.background : nullptr, box.border_color, box.border_widths,
                       device_pixels::hairline_edges(box.border_widths, cx.scale), box.border_style, shadows);
}

void Window::paint_box(const BoxParams& box, App& app, FnRef<void(Window&, App&)> content) {
  const DeviceContext cx = device_context();
  const Bounds<ScaledPixels> device_bounds = snap(box.bounds, cx.scale);
  const Corners<ScaledPixels> device_radii = scaled(box.corner_radii, cx.scale);
  const std::optional<size_t> filed =
      file_box_below(cx, box.bounds, box.corner_radii, device_bounds, device_radii, box.background,
                     transparent(box.background_base), {}, {}, box.border_style, box.shadows);
  content(*this, app);
  if (!box.border_color) return;
  const Hsla& color = *box.border_color;
  // Right after the box, in the context it was painted in, the border lies exactly over its
  // background: the scene knows its order and takes its records at once.
  if (filed && cx.scene.box_is_last(*filed)) {
    if (still_in(cx)) {
      const Edges<ScaledPixels> widths = device_pixels::hairline_edges(box.border_widths, cx.scale);
      ContentMask<ScaledPixels> pieces[4];  // written as far as `count`
      const size_t count = border_pieces::split(device_bounds, widths, device_radii, cx.mask, pieces);
      const bool whole = count == kWholeQuad;
      const std::optional<scene::Scene::BorderRoom> room = cx.scene.border_room(*filed, whole ? 1 : count);
      if (room && room->quads) {
        write_border_quads(room->quads, whole ? std::span(&cx.mask, 1) : std::span<const ContentMask<ScaledPixels>>(pieces, count),
                           room->order, box.border_style, device_bounds, device_radii, widths, color, cx.opacity);
      }
      if (room) return;
    }
  }
  paint_quad(QuadParams{box.bounds, box.corner_radii, Background::from(transparent(color)), box.border_widths, color,
                        box.border_style});
}

scene::Underline Window::underline(Point<Pixels> origin, Pixels width, const text_system::UnderlineStyle& style) const {
  float s = scale_factor();
  ScaledPixels thickness = hairline(style.thickness, s);
  scene::Underline record;
  record.bounds = {snap(origin, s), {hairline(width, s), style.wavy ? thickness * 3 : thickness}};
  record.content_mask = {scale_outward(content_mask().bounds, s)};
  record.color = with_alpha_times(style.color.value_or(Hsla{}), clamped(element_opacity()));
  record.thickness = thickness;
  record.wavy = style.wavy ? 1 : 0;
  return record;
}

void Window::paint_strikethrough(Point<Pixels> origin, Pixels width, const text_system::StrikethroughStyle& style) {
  next_frame_scene().insert_primitive(underline(origin, width, {style.thickness, style.color, false}));
}

void Window::paint_path(scene::Path<Pixels> path, const Background& color) {
  path.content_mask = content_mask();
  path.color = color.opacity(element_opacity());
  next_frame_scene().insert_primitive(path.scale(scale_factor()));
}

void Window::paint_path(scene::Path<Pixels> path, Hsla color) { paint_path(std::move(path), Background::from(color)); }

bool Window::push_paint_layer(const Bounds<Pixels>& bounds) {
  Bounds<Pixels> clipped = bounds.intersect(content_mask().bounds);
  if (!(px(0) < clipped.size.width) || !(px(0) < clipped.size.height)) return false;
  next_frame_scene().push_layer(scale_outward(clipped, scale_factor()));
  return true;
}

void Window::pop_paint_layer() { next_frame_scene().pop_layer(); }

// ---- sprites

Result<void> Window::paint_glyph(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size,
                                 Hsla color) {
  // Glyphs painted one by one (a grid of cells) mostly share their context: the painter made for
  // the previous one serves again, and so does what it remembers of the run.
  std::optional<GlyphPainter>& painter = paint_state().glyph_painter;
  if (painter && painter->made_under(*this)) {
    if (painter->atlas_) painter->check_glyph_memory();
  } else {
    painter.emplace(glyph_painter());
  }
  return painter->paint(origin, font_id, glyph_id, font_size, color);
}

GlyphPainter Window::glyph_painter() { return GlyphPainter(*this); }

GlyphPainter::GlyphPainter(Window& window)
    : window_(window),
      scene_(window.next_frame_scene()),
      state_(window.paint_state()),
      texts_(window.text_system().text_system()),
      platform_(*texts_.platform()),
      atlas_(window.sprite_atlas().get()),
      scale_(window.scale_factor()),
      opacity_(clamped(window.element_opacity())),
      logical_mask_(window.content_mask().bounds),
      mask_{scale_outward(logical_mask_, scale_)},
      subpixel_(subpixel_for(window, platform_)) {
  if (atlas_) check_glyph_memory();
}

bool GlyphPainter::subpixel_for(Window& window, PlatformTextSystem& platform) {
  TextRenderingMode mode = window.paint_state().text_rendering_mode;
  if (mode == TextRenderingMode::PlatformDefault) mode = platform.recommended_rendering_mode();
  if (mode != TextRenderingMode::Subpixel) return false;
  platform::PlatformWindow& native = window.platform_window();
  return native.background_appearance() == platform::WindowBackgroundAppearance::Opaque &&
         native.is_subpixel_text_allowed();
}

bool GlyphPainter::made_under(Window& window) const {
  // The mask by its bits: -0 and 0, or two NaNs, are different masks to the rounding.
  const Bounds<Pixels>& mask = window.content_mask().bounds;
  return &window == &window_ && &window.next_frame_scene() == &scene_ && window.sprite_atlas().get() == atlas_ &&
         &window.text_system().text_system() == &texts_ && window.scale_factor() == scale_ &&
         std::bit_cast<uint32_t>(clamped(window.element_opacity())) == std::bit_cast<uint32_t>(opacity_) &&
         std::bit_cast<std::array<uint64_t, 2>>(mask) == std::bit_cast<std::array<uint64_t, 2>>(logical_mask_) &&
         subpixel_for(window, platform_) == subpixel_;
}

void GlyphPainter::check_glyph_memory() {
  uint64_t generation = atlas_->generation();
  if (state_.glyph_atlas != atlas_ || state_.glyph_atlas_generation != generation) {
    state_.glyph_cache.clear();
    state_.glyph_atlas = atlas_;
    state_.glyph_atlas_generation = generation;
  }
}

Result<void> GlyphPainter::paint(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size,
                                 Hsla color) {
  // Four horizontal phases per device pixel, one vertical: x4 = snap(x) in quarter pixels, the
  // whole pixels truncated toward zero, the phase what is left (none to the left of zero).
  float whole_x;
  uint8_t phase = 0;
  float quarters = origin.x.value * (scale_ * 4);
  float magnitude = std::fabs(quarters) - 0.5f;
  if (magnitude < 8388608.0f) {
    // Whole numbers below 2^23 convert exactly: the same arithmetic on integers.
    int32_t ceiled = static_cast<int32_t>(magnitude);
    ceiled += static_cast<float>(ceiled) < magnitude;
    int32_t x4 = std::signbit(quarters) ? -ceiled : ceiled;
    whole_x = static_cast<float>(x4 / 4);
    if (x4 > 0) phase = static_cast<uint8_t>(x4 % 4);
  } else {
    float x4 = device_pixels::snap(origin.x.value, scale_ * 4);
    whole_x = device_pixels::trunc_float(x4 / 4);
    float rest = device_pixels::trunc_float((x4 / 4 - whole_x) * 4);
    if (rest > 0) phase = static_cast<uint8_t>(rest);
  }

  // The dilation depends on the colour only: asked again when the colour changes.
  auto halves = [](const Hsla& c) { return std::bit_cast<std::array<uint64_t, 2>>(c); };
  if (!has_dilation_ || halves(color)[0] != halves(dilation_color_)[0] || halves(color)[1] != halves(dilation_color_)[1]) {
    dilation_ = platform_.glyph_dilation_for_color(color);
    dilation_color_ = color;
    has_dilation_ = true;
  }
  GlyphRenderParams params;
  params.font_id = font_id;
  params.glyph_id = glyph_id;
  params.font_size = font_size.value;
  params.scale_factor = scale_;
  params.subpixel_variant_x = phase;
  params.dilation = dilation_;
  params.subpixel_rendering = subpixel_ ? 1 : 0;

  auto no_pixels = [](const Bounds<DevicePixels>& b) { return b.size.width.value == 0 || b.size.height.value == 0; };
  if (!atlas_) {
    Result<Bounds<DevicePixels>> raster_bounds = texts_.raster_bounds(params);
    if (!raster_bounds) return std::unexpected(std::move(raster_bounds.error()));
    return {};
  }
  // Glyphs repeat: the window remembers each one's raster bounds and tile for as long as the
  // atlas has freed nothing.
  // What the glyphs of a run share is hashed once for the run.
  if (!has_shared_hash_ || font_id != hashed_font_ || std::bit_cast<uint32_t>(font_size.value) != hashed_size_ ||
      dilation_ != hashed_dilation_) {
    shared_hash_ = detail::GlyphCache::shared_hash(params);
    hashed_font_ = font_id;
    hashed_size_ = std::bit_cast<uint32_t>(font_size.value);
    hashed_dilation_ = dilation_;
    has_shared_hash_ = true;
  }
  uint64_t hash = detail::GlyphCache::hash(shared_hash_, params);
  const PaintedGlyph* cached = state_.glyph_cache.find(params, hash);
  if (!cached) {
    Result<Bounds<DevicePixels>> raster_bounds = texts_.raster_bounds(params);
    if (!raster_bounds) return std::unexpected(std::move(raster_bounds.error()));
    PaintedGlyph glyph{*raster_bounds, {}};
    if (!no_pixels(glyph.raster_bounds)) {
      Result<AtlasTile> tile = required_tile(
          atlas_->get_or_insert_with(params, [&] { return rasterize(platform_, params, glyph.raster_bounds); }),
          kGlyphCallbackContract);
      if (!tile) return std::unexpected(std::move(tile.error()));
      glyph.tile = *tile;
    }
    // Inserting may have made the atlas free tiles, and the memory with them.
    check_glyph_memory();
    cached = &state_.glyph_cache.insert(params, hash, glyph);
  }
  const PaintedGlyph& glyph = *cached;
  if (no_pixels(glyph.raster_bounds)) return {};

  const Bounds<DevicePixels>& raster = glyph.raster_bounds;
  const Size<DevicePixels>& tile_size = glyph.tile.bounds.size;
  Bounds<ScaledPixels> bounds{
      {ScaledPixels(whole_x + 0.0f + float(raster.origin.x.value)), ScaledPixels(device_pixels::snap(origin.y.value, scale_) + float(raster.origin.y.value))},
      {ScaledPixels(float(tile_size.width.value)), ScaledPixels(float(tile_size.height.value))}};
  scene_.insert_sprite(subpixel_, bounds, mask_, with_alpha_times(color, opacity_), glyph.tile);
  return {};
}

Result<void> Window::paint_emoji_with_color(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size,
                                            Hsla color) {
  float s = scale_factor();
  Rgba rgb = color.to_rgb();
  auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  GlyphRenderParams params;
  params.font_id = font_id;
  params.glyph_id = glyph_id;
  params.font_size = font_size.value;
  params.scale_factor = s;
  params.color = {byte(rgb.r), byte(rgb.g), byte(rgb.b), byte(color.a)};
  params.is_emoji = 1;

  text_system::TextSystem& texts = text_system().text_system();
  PlatformTextSystem& platform = *texts.platform();
  bool takes_color = platform.glyph_uses_foreground(params);
  // A glyph drawn in its own colours shares one tile whatever the text colour.
  if (!takes_color) params.color = {0, 0, 0, 255};

  detail::PaintState& state = paint_state();
  Bounds<DevicePixels> raster_bounds;
  if (auto cached = state.colored_emoji_cache.find(params); cached != state.colored_emoji_cache.end()) {
    raster_bounds = cached->second.second;
  } else {
    Result<Bounds<DevicePixels>> bounds = texts.raster_bounds(params);
    if (!bounds) return std::unexpected(std::move(bounds.error()));
    raster_bounds = *bounds;
  }
  if (raster_bounds.size.width.value == 0 || raster_bounds.size.height.value == 0) return {};
  const auto& atlas = sprite_atlas();
  if (!atlas) return {};
  Result<AtlasTile> tile = required_tile(
      atlas->get_or_insert_with(params, [&] { return rasterize(platform, params, raster_bounds); }),
      kGlyphCallbackContract);
  if (!tile) return std::unexpected(std::move(tile.error()));
  if (takes_color) state.colored_emoji_cache.insert_or_assign(params, std::pair{*tile, raster_bounds});

  Point<ScaledPixels> device_origin = snap(origin, s);
  Bounds<ScaledPixels> raster = device_bounds(raster_bounds);
  scene::PolychromeSprite sprite;
  sprite.opacity = element_opacity();
  sprite.bounds = {{device_origin.x + raster.origin.x, device_origin.y + raster.origin.y},
                   device_bounds(tile->bounds).size};
  sprite.content_mask = {scale_outward(content_mask().bounds, s)};
  sprite.tile = *tile;
  next_frame_scene().insert_primitive(sprite);
  return {};
}

Result<void> Window::paint_image(const Bounds<Pixels>& bounds, const Bounds<Pixels>& image_bounds,
                                 const Corners<Pixels>& corner_radii, std::shared_ptr<const assets::RenderImage> image,
                                 size_t frame_index, bool grayscale) {
  Bounds<Pixels> visible = bounds.intersect(image_bounds);
  auto empty = [](const Bounds<Pixels>& b) { return !(px(0) < b.size.width) || !(px(0) < b.size.height); };
  if (empty(visible) || empty(image_bounds)) return {};
  const auto& atlas = sprite_atlas();
  if (!atlas) return {};
  platform::atlas::ImageKey key{image->id(), frame_index};
  auto build = [&]() -> AtlasBuildResult {
    if (frame_index >= image->frame_count()) fatal("It's the caller's job to pass a valid frame index");
    return AtlasPixels{image->size(frame_index), image->frames()[frame_index].pixels};
  };
  Result<AtlasTile> tile = required_tile(atlas->get_or_insert_with(key, build), "Callback above only returns Some");
  if (!tile) return std::unexpected(std::move(tile.error()));

  AtlasTile sampled = *tile;
  if (visible != image_bounds) {
    // Sample only the part of the tile that shows.
    auto crop = [](float visible_origin, float visible_size, float image_origin, float image_size,
                   DevicePixels& origin, DevicePixels& size) {
      int64_t t_origin = origin.value, t_far = int64_t(origin.value) + size.value;
      float t_size = float(size.value);
      int64_t length = round_away(visible_size / image_size * t_size);
      int64_t offset = round_away((visible_origin - image_origin) / image_size * t_size);
      int64_t new_origin = std::clamp(t_origin + offset, t_origin, t_far);
      origin.value = int32_t(new_origin);
      size.value = int32_t(std::clamp(length, int64_t{0}, t_far - new_origin));
    };
    Bounds<DevicePixels>& t = sampled.bounds;
    crop(visible.origin.x.value, visible.size.width.value, image_bounds.origin.x.value,
         image_bounds.size.width.value, t.origin.x, t.size.width);
    crop(visible.origin.y.value, visible.size.height.value, image_bounds.origin.y.value,
         image_bounds.size.height.value, t.origin.y, t.size.height);
  }

  float s = scale_factor();
  Pixels limit = min_of(visible.size.width, visible.size.height) / 2;
  auto radius = [&](Pixels r) { return scaled(min_of(r, limit), s); };
  scene::PolychromeSprite sprite;
  sprite.grayscale = grayscale ? 1 : 0;
  sprite.opacity = element_opacity();
  sprite.bounds = snap(visible, s);
  sprite.content_mask = {scale_outward(content_mask().bounds, s)};
  sprite.corner_radii = {radius(corner_radii.top_left), radius(corner_radii.top_right),
                         radius(corner_radii.bottom_right), radius(corner_radii.bottom_left)};
  sprite.tile = sampled;
  next_frame_scene().insert_primitive(sprite);
  return {};
}

Result<void> Window::paint_svg(const Bounds<Pixels>& bounds, const SharedString& path,
                               std::optional<std::span<const uint8_t>> bytes,
                               const scene::TransformationMatrix& transformation, Hsla color, App& app) {
  float s = scale_factor();
  Bounds<ScaledPixels> device = snap(bounds, s);
  // Icons are rasterised at twice the size they are shown.
  Size<DevicePixels> raster_size{DevicePixels{to_device(std::ceil(device.size.width.value * 2))},
                                 DevicePixels{to_device(std::ceil(device.size.height.value * 2))}};
  const auto& atlas = sprite_atlas();
  if (!atlas) return {};
  platform::atlas::SvgKey key{path, raster_size};
  Result<std::optional<AtlasTile>> tile =
      atlas->get_or_insert_with(key, [&]() { return app.svg_renderer().render_alpha_mask(key, bytes); });
  if (!tile) return std::unexpected(std::move(tile.error()));
  if (!*tile) return {};  // the assets have no such icon

  Size<float> shown{float((*tile)->bounds.size.width.value) / 2, float((*tile)->bounds.size.height.value) / 2};
  scene::MonochromeSprite sprite;
  float centre_x = device.origin.x.value + device.size.width.value / 2;
  float centre_y = device.origin.y.value + device.size.height.value / 2;
  sprite.bounds = {{ScaledPixels(device_pixels::snap(centre_x - shown.width / 2, 1.0f)),
                    ScaledPixels(device_pixels::snap(centre_y - shown.height / 2, 1.0f))},
                   {ScaledPixels(std::ceil(shown.width)), ScaledPixels(std::ceil(shown.height))}};
  sprite.content_mask = {scale_outward(content_mask().bounds, s)};
  sprite.color = with_alpha_times(color, clamped(element_opacity()));
  sprite.tile = **tile;
  sprite.transformation = transformation;
  next_frame_scene().insert_primitive(sprite);
  return {};
}

void Window::invalidate_svg(const SharedString& path) {
  if (const auto& atlas = sprite_atlas()) atlas->remove_svg(path.view());
  refresh();
}

}  // namespace zoda::window
