// A border-only quad is shaded as the strips around its transparent hole, each clipped to the
// content mask, rather than as one record over the hole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zoda/base/geometry.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/device_pixels.h"

namespace zoda::window::border_pieces {

using scene::ContentMask;

// No hole: the border-only quad goes whole.
inline constexpr size_t kWholeQuad = SIZE_MAX;

// The hole takes the x span inside the corners (A) and the y span inside the straight borders
// (B), or the other way round, whichever is larger; both keep one device pixel clear of the
// border. Maxima and minima follow the total order of floats (-0 below 0, NaNs at the ends by
// their sign), so every input, however odd, gives one answer.
//
// The sign of a NaN that arithmetic makes is left open by the language and the hardware alike:
// an optimiser turns x + -y into x - y (x86 then passes y's NaN on unnegated), folds constants
// into another NaN than the processor makes, and may reorder sums. So every sum or difference is
// `settled` (a NaN becomes the one positive quiet NaN) before it is compared or kept; NaNs given
// as input keep their sign, since only copies and comparisons touch them.

inline ScaledPixels settled(ScaledPixels v) {
  return v.value == v.value ? v : ScaledPixels(std::numeric_limits<float>::quiet_NaN());
}

// The masks of the strips around the hole, clipped to `mask`, one float at a time (comparisons
// of `ScaledPixels` follow the total order): answers how many there are, or `kWholeQuad`.
inline size_t scalar(const Bounds<ScaledPixels>& bounds, const Edges<ScaledPixels>& border,
                     const Corners<ScaledPixels>& radii, const ContentMask<ScaledPixels>& mask,
                     ContentMask<ScaledPixels> (&pieces)[4]) {
  auto positive = [](ScaledPixels v) { return ScaledPixels(0) < v; };
  ScaledPixels x0 = bounds.origin.x, y0 = bounds.origin.y;
  ScaledPixels x1 = settled(bounds.right()), y1 = settled(bounds.bottom());
  ScaledPixels one(1);
  ScaledPixels inset_left = max_of(border.left, max_of(radii.top_left, radii.bottom_left));
  ScaledPixels inset_top = max_of(border.top, max_of(radii.top_left, radii.top_right));
  ScaledPixels inset_right = max_of(border.right, max_of(radii.top_right, radii.bottom_right));
  ScaledPixels inset_bottom = max_of(border.bottom, max_of(radii.bottom_left, radii.bottom_right));
  ScaledPixels ax0 = settled(x0 + inset_left + one), ax1 = settled(x1 - inset_right - one);
  ScaledPixels ay0 = settled(y0 + inset_top + one), ay1 = settled(y1 - inset_bottom - one);
  ScaledPixels bx0 = settled(x0 + border.left + one), bx1 = settled(x1 - border.right - one);
  ScaledPixels by0 = settled(y0 + border.top + one), by1 = settled(y1 - border.bottom - one);
  auto area = [](ScaledPixels l, ScaledPixels t, ScaledPixels r, ScaledPixels b) {
    return max_of(settled(r - l), ScaledPixels(0)).value * max_of(settled(b - t), ScaledPixels(0)).value;
  };
  bool first = area(bx0, ay0, bx1, ay1) < area(ax0, by0, ax1, by1);
  ScaledPixels hx0 = first ? ax0 : bx0, hx1 = first ? ax1 : bx1;
  ScaledPixels hy0 = first ? by0 : ay0, hy1 = first ? by1 : ay1;
  if (!positive(settled(hx1 - hx0)) || !positive(settled(hy1 - hy0))) return kWholeQuad;
  // Top, bottom, left and right of the hole, by their corners.
  const ScaledPixels strips[4][4] = {{x0, y0, x1, hy0}, {x0, hy1, x1, y1}, {x0, hy0, hx0, hy1}, {hx1, hy0, x1, hy1}};
  size_t count = 0;
  for (const auto& strip : strips) {
    ScaledPixels left = max_of(strip[0], mask.bounds.origin.x), top = max_of(strip[1], mask.bounds.origin.y);
    ScaledPixels right = max_of(min_of(strip[2], settled(mask.bounds.right())), left);
    ScaledPixels bottom = max_of(min_of(strip[3], settled(mask.bounds.bottom())), top);
    Bounds<ScaledPixels> clipped{{left, top}, {settled(right - left), settled(bottom - top)}};
    if (positive(clipped.size.width) && positive(clipped.size.height)) pieces[count++] = {clipped};
  }
  return count;
}

#if defined(__SSE2__)

// Four lanes in the total order of floats: each float as an integer key that orders the same
// way (see `total_order_key`).
struct KeyOrder {
  using Lanes = __m128i;
  static __m128i to(__m128 v) {
    __m128i bits = _mm_castps_si128(v);
    return _mm_xor_si128(bits, _mm_srli_epi32(_mm_srai_epi32(bits, 31), 1));
  }
  static __m128 from(__m128i k) { return _mm_castsi128_ps(to(_mm_castsi128_ps(k))); }
  // Sums and differences: NaN lanes become the positive quiet NaN (see `settled`).
  static __m128 settle(__m128 v) {
    __m128 nan = _mm_cmpunord_ps(v, v);
    return _mm_or_ps(_mm_and_ps(nan, _mm_set1_ps(std::numeric_limits<float>::quiet_NaN())), _mm_andnot_ps(nan, v));
  }
  static __m128i max(__m128i a, __m128i b) {
    __m128i take_b = _mm_cmplt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, a));
  }
  static __m128i min(__m128i a, __m128i b) {
    __m128i take_b = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, a));
  }
  static int positive(__m128i k) { return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(k, _mm_setzero_si128()))); }
};

// Four lanes in the plain order of floats: the same answers as `KeyOrder` where no lane is NaN
// and no zero is negative, as `ordinary` makes sure (equal floats are then equal bits, whichever
// of two the instructions answer).
struct FloatOrder {
  using Lanes = __m128;
  static __m128 to(__m128 v) { return v; }
  static __m128 from(__m128 v) { return v; }
  static __m128 settle(__m128 v) { return v; }  // no sum of ordinary lanes is NaN
  static __m128 max(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
  static __m128 min(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
  static int positive(__m128 v) { return _mm_movemask_ps(_mm_cmpgt_ps(v, _mm_setzero_ps())); }
};

// The strips four lanes at a time in the order `Order`; `bounds` and `mask` as (x, y, width,
// height), the border widths in (left, top, right, bottom) order, as every lane below.
template <class Order>
[[gnu::always_inline]] inline size_t lanes(__m128 bounds, __m128 border, __m128 radii, __m128 mask,
                                            ContentMask<ScaledPixels> (&pieces)[4]) {
  using Lanes = typename Order::Lanes;
  // (x0, y0, x1, y1): the far corners are sums, the near ones the input itself.
  auto corners_of = [](__m128 box) { return _mm_movelh_ps(box, Order::settle(_mm_add_ps(box, _mm_movehl_ps(box, box)))); };
  const __m128 edges = corners_of(bounds), mask_corners = corners_of(mask);
  const __m128 far_side = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);  // negates the right and bottom lanes
  Lanes radius = Order::max(Order::to(_mm_shuffle_ps(radii, radii, _MM_SHUFFLE(3, 1, 0, 0))),
                             Order::to(_mm_shuffle_ps(radii, radii, _MM_SHUFFLE(2, 2, 1, 3))));
  __m128 inset = Order::from(Order::max(Order::to(border), radius));
  const __m128 one = _mm_xor_ps(_mm_set1_ps(1.0f), far_side);
  __m128 a = Order::settle(_mm_add_ps(_mm_add_ps(edges, _mm_xor_ps(inset, far_side)), one));
  __m128 b = Order::settle(_mm_add_ps(_mm_add_ps(edges, _mm_xor_ps(border, far_side)), one));
  // H1 = (ax0, by0, ax1, by1), H2 = (bx0, ay0, bx1, ay1); their extents with negative ones as 0.
  __m128 h1 = _mm_shuffle_ps(_mm_unpacklo_ps(a, b), _mm_unpackhi_ps(a, b), _MM_SHUFFLE(3, 0, 3, 0));
  __m128 h2 = _mm_shuffle_ps(_mm_unpacklo_ps(b, a), _mm_unpackhi_ps(b, a), _MM_SHUFFLE(3, 0, 3, 0));
  __m128 extents = Order::settle(_mm_sub_ps(_mm_shuffle_ps(h1, h2, _MM_SHUFFLE(3, 2, 3, 2)), _mm_shuffle_ps(h1, h2, _MM_SHUFFLE(1, 0, 1, 0))));
  __m128 e = Order::from(Order::max(Order::to(extents), Order::to(_mm_setzero_ps())));
  // The areas, H1's in lane 0 and H2's in lane 2.
  __m128 areas = _mm_mul_ps(e, _mm_shuffle_ps(e, e, _MM_SHUFFLE(2, 3, 0, 1)));
  __m128 hole = _mm_cvtss_f32(_mm_movehl_ps(areas, areas)) < _mm_cvtss_f32(areas) ? h1 : h2;
  if ((Order::positive(Order::to(Order::settle(_mm_sub_ps(_mm_movehl_ps(hole, hole), hole)))) & 3) != 3) return kWholeQuad;
  // Strips by their corners, two to a register: top and bottom, then left and right. With
  // E = (x0, y0, x1, y1) and H the hole's corners:
  //   top (x0, y0)-(x1, hy0), bottom (x0, hy1)-(x1, y1), left (x0, hy0)-(hx0, hy1), right (hx1, hy0)-(x1, hy1).
  const __m128 t = _mm_move_ss(hole, edges);                                                   // x0, hy0, hx1, hy1
  const __m128 x1_hy0 = _mm_shuffle_ps(edges, hole, _MM_SHUFFLE(1, 1, 2, 2));                   // x1, x1, hy0, hy0
  const __m128 x1_hy1 = _mm_shuffle_ps(edges, hole, _MM_SHUFFLE(3, 3, 2, 2));                   // x1, x1, hy1, hy1
  const __m128 nears[2] = {_mm_shuffle_ps(edges, t, _MM_SHUFFLE(3, 0, 1, 0)),                   // x0, y0, x0, hy1
                           _mm_shuffle_ps(t, hole, _MM_SHUFFLE(1, 2, 1, 0))};                   // x0, hy0, hx1, hy0
  const __m128 fars[2] = {_mm_shuffle_ps(x1_hy0, edges, _MM_SHUFFLE(3, 2, 2, 0)),               // x1, hy0, x1, y1
                          _mm_shuffle_ps(hole, x1_hy1, _MM_SHUFFLE(2, 0, 3, 0))};               // hx0, hy1, x1, hy1
  const Lanes mask_near = Order::to(_mm_movelh_ps(mask_corners, mask_corners));
  const Lanes mask_far = Order::to(_mm_movehl_ps(mask_corners, mask_corners));
  size_t count = 0;
  for (int pair = 0; pair < 2; ++pair) {
    Lanes near = Order::max(Order::to(nears[pair]), mask_near);
    Lanes far = Order::max(Order::min(Order::to(fars[pair]), mask_far), near);
    __m128 origin = Order::from(near);
    __m128 size = Order::settle(_mm_sub_ps(Order::from(far), origin));
    int shown = Order::positive(Order::to(size));
    // Each strip is stored where the next would go and kept when it shows: no branch to guess.
    _mm_storeu_ps(&pieces[count].bounds.origin.x.value, _mm_movelh_ps(origin, size));
    count += (shown & 3) == 3;
    _mm_storeu_ps(&pieces[count].bounds.origin.x.value, _mm_movehl_ps(size, origin));
    count += (shown & 12) == 12;
  }
  return count;
}

// Whether the plain order of floats answers as their total order for these inputs: every lane
// finite and far from overflowing (so no sum becomes infinite and no difference NaN), and no
// zero negative (sums of such lanes never make one).
inline bool ordinary(__m128 a, __m128 b, __m128 c, __m128 d) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 limit = _mm_set1_ps(0x1p100f);
  const __m128i negative_zero = _mm_set1_epi32(INT32_MIN);
  __m128 small = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(a, magnitude), limit), _mm_cmplt_ps(_mm_and_ps(b, magnitude), limit)),
                            _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(c, magnitude), limit), _mm_cmplt_ps(_mm_and_ps(d, magnitude), limit)));
  __m128i zeros = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(_mm_castps_si128(a), negative_zero), _mm_cmpeq_epi32(_mm_castps_si128(b), negative_zero)),
                               _mm_or_si128(_mm_cmpeq_epi32(_mm_castps_si128(c), negative_zero), _mm_cmpeq_epi32(_mm_castps_si128(d), negative_zero)));
  return _mm_movemask_ps(_mm_andnot_ps(_mm_castsi128_ps(zeros), small)) == 15;
}

#endif

// Which way `split` goes: its own choice, or one forced, for tests that compare them (without
// SSE2 every way is the scalar one).
enum class Path { Any, Scalar, Keys, Floats };

// The masks of a border-only quad's strips around its hole, clipped to the mask: answers how
// many there are, or `kWholeQuad`.
inline size_t split(const Bounds<ScaledPixels>& bounds, const Edges<ScaledPixels>& border_widths,
                    const Corners<ScaledPixels>& corner_radii, const ContentMask<ScaledPixels>& mask,
                    ContentMask<ScaledPixels> (&pieces)[4], Path path = Path::Any) {
#if defined(__SSE2__)
  if (path == Path::Scalar) return scalar(bounds, border_widths, corner_radii, mask, pieces);
  static_assert(sizeof(Bounds<ScaledPixels>) == 16 && sizeof(Edges<ScaledPixels>) == 16 &&
                sizeof(Corners<ScaledPixels>) == 16);
  __m128 bounds_lanes = _mm_loadu_ps(&bounds.origin.x.value);
  __m128 widths = _mm_loadu_ps(&border_widths.top.value);  // top, right, bottom, left
  __m128 radii = _mm_loadu_ps(&corner_radii.top_left.value);  // top-left, top-right, bottom-right, bottom-left
  __m128 mask_lanes = _mm_loadu_ps(&mask.bounds.origin.x.value);
  __m128 border = _mm_shuffle_ps(widths, widths, _MM_SHUFFLE(2, 1, 0, 3));
  // The usual box (nothing out of proportion, no negative zero) goes without the integer keys.
  if (path == Path::Floats || (path == Path::Any && ordinary(bounds_lanes, widths, radii, mask_lanes))) {
    return lanes<FloatOrder>(bounds_lanes, border, radii, mask_lanes, pieces);
  }
  return lanes<KeyOrder>(bounds_lanes, border, radii, mask_lanes, pieces);
#else
  (void)path;
  return scalar(bounds, border_widths, corner_radii, mask, pieces);
#endif
}

}  // namespace zoda::window::border_pieces
