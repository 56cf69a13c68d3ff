// How logical values become device pixels when painted (s is the window's scale factor):
// - snap: the nearest whole device pixel to v × s, halves toward zero, never -0; rectangles
//   snap their origin and far corner;
// - outward: origin floored, far corner ceiled, so a clip never cuts a partly covered pixel;
// - hairline: a width of exactly zero stays zero, any other becomes at least one device pixel;
// - radii, blurs and path geometry are only scaled.
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zoda/base/geometry.h"

namespace zoda::window::device_pixels {

// std::fmax, written out: baseline x86-64 makes std::fmax a library call. Of equal values
// (zeros of either sign) the second is answered, as the instruction does.
inline float number_max(float a, float b) { return a > b || b != b ? a : b; }

// std::trunc, std::floor and std::ceil, results and signed zeros alike. Baseline x86-64 has no
// rounding instruction, and the compiler's stand-in branches; these take a few SSE2
// instructions: a float converts to its truncated integer and back exactly, unless it is beyond
// the integers (2^31 or more, or NaN), when it is whole already.
#if defined(__SSE2__)
inline __m128 trunc_lanes(__m128 x) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  __m128i truncated = _mm_cvttps_epi32(x);
  __m128 whole = _mm_or_ps(_mm_cvtepi32_ps(truncated), _mm_and_ps(x, sign));  // -0.5 gives -0
  // Beyond the integers (2^31 or more, or NaN) the conversion answers INT32_MIN, the bits of
  // -0.0f; a float it converts is whole already or converts exactly.
  __m128 beyond = _mm_castsi128_ps(_mm_cmpeq_epi32(truncated, _mm_castps_si128(sign)));
  return _mm_or_ps(_mm_and_ps(beyond, x), _mm_andnot_ps(beyond, whole));
}
inline float trunc_float(float v) { return _mm_cvtss_f32(trunc_lanes(_mm_set_ss(v))); }
// One less where truncation went up; subtracting zero keeps a -0.
inline float floor_float(float v) {
  __m128 x = _mm_set_ss(v), t = trunc_lanes(x);
  return _mm_cvtss_f32(_mm_sub_ss(t, _mm_and_ps(_mm_cmpgt_ss(t, x), _mm_set_ss(1.0f))));
}
inline float ceil_float(float v) {
  __m128 x = _mm_set_ss(v), t = trunc_lanes(x);
  return _mm_cvtss_f32(_mm_sub_ss(t, _mm_and_ps(_mm_cmplt_ss(t, x), _mm_set_ss(-1.0f))));
}
#else
inline float trunc_float(float v) { return std::trunc(v); }
inline float floor_float(float v) { return std::floor(v); }
inline float ceil_float(float v) { return std::ceil(v); }
#endif

inline float snap(float v, float scale) {
  float scaled = v * scale;
  float magnitude = ceil_float(std::fabs(scaled) - 0.5f);
  return std::copysign(magnitude, scaled) + 0.0f;  // never -0: records compare bit for bit
}

#if defined(__SSE2__)
// Four lanes at once, each as the scalar functions above answer it, bit for bit.
inline __m128 snap_lanes(__m128 v, float scale) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  __m128 scaled = _mm_mul_ps(v, _mm_set1_ps(scale));
  __m128 x = _mm_sub_ps(_mm_andnot_ps(sign, scaled), _mm_set1_ps(0.5f));
  __m128 t = trunc_lanes(x);
  __m128 magnitude = _mm_sub_ps(t, _mm_and_ps(_mm_cmplt_ps(t, x), _mm_set1_ps(-1.0f)));  // ceil
  return _mm_add_ps(_mm_or_ps(_mm_andnot_ps(sign, magnitude), _mm_and_ps(sign, scaled)), _mm_setzero_ps());
}
// `number_max` per lane.
inline __m128 number_max_lanes(__m128 a, __m128 b) {
  __m128 take_a = _mm_or_ps(_mm_cmpgt_ps(a, b), _mm_cmpunord_ps(b, b));
  return _mm_or_ps(_mm_and_ps(take_a, a), _mm_andnot_ps(take_a, b));
}
// (x, y, width, height) -> (x, y, x + width, y + height).
inline __m128 corner_lanes(const float* bounds) {
  __m128 b = _mm_loadu_ps(bounds);
  return _mm_movelh_ps(b, _mm_add_ps(b, _mm_movehl_ps(b, b)));
}
// Rounded corners (x0, y0, x1, y1) back to a rectangle whose size is never negative.
inline Bounds<ScaledPixels> bounds_from_corners(__m128 c) {
  __m128 origin = _mm_movelh_ps(c, c);
  __m128 size = _mm_sub_ps(number_max_lanes(_mm_movehl_ps(c, c), origin), origin);
  alignas(16) float out[4];
  _mm_store_ps(out, _mm_movelh_ps(c, size));
  return {{ScaledPixels(out[0]), ScaledPixels(out[1])}, {ScaledPixels(out[2]), ScaledPixels(out[3])}};
}
#endif

inline Bounds<ScaledPixels> snap_bounds(const Bounds<Pixels>& b, float scale) {
#if defined(__SSE2__)
  static_assert(sizeof(Bounds<Pixels>) == 4 * sizeof(float));
  return bounds_from_corners(snap_lanes(corner_lanes(&b.origin.x.value), scale));
#else
  float x0 = snap(b.origin.x.value, scale), y0 = snap(b.origin.y.value, scale);
  float x1 = snap(b.right().value, scale), y1 = snap(b.bottom().value, scale);
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(number_max(x1, x0) - x0), ScaledPixels(number_max(y1, y0) - y0)}};
#endif
}

#if defined(__SSE2__)
// `scale_outward` of a rectangle as lanes (x, y, width, height).
inline Bounds<ScaledPixels> scale_outward_lanes(__m128 b, float scale) {
  __m128 x = _mm_mul_ps(_mm_movelh_ps(b, _mm_add_ps(b, _mm_movehl_ps(b, b))), _mm_set1_ps(scale));
  __m128 t = trunc_lanes(x);
  // Floor on the origin's lanes (one less where truncation went up), ceil on the far corner's.
  __m128 t_or_x = _mm_shuffle_ps(t, x, _MM_SHUFFLE(3, 2, 1, 0));
  __m128 x_or_t = _mm_shuffle_ps(x, t, _MM_SHUFFLE(3, 2, 1, 0));
  __m128 went = _mm_cmpgt_ps(t_or_x, x_or_t);
  return bounds_from_corners(_mm_sub_ps(t, _mm_and_ps(went, _mm_setr_ps(1.0f, 1.0f, -1.0f, -1.0f))));
}
#endif

inline Bounds<ScaledPixels> scale_outward(const Bounds<Pixels>& b, float scale) {
#if defined(__SSE2__)
  return scale_outward_lanes(_mm_loadu_ps(&b.origin.x.value), scale);
#else
  float x0 = floor_float(b.origin.x.value * scale), y0 = floor_float(b.origin.y.value * scale);
  float x1 = ceil_float(b.right().value * scale), y1 = ceil_float(b.bottom().value * scale);
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(number_max(x1, x0) - x0), ScaledPixels(number_max(y1, y0) - y0)}};
#endif
}

inline float hairline(float v, float scale) {
  if (v == 0.0f) return 0.0f;
  return number_max(snap(number_max(v, 0.0f), scale), 1.0f);
}

// `hairline` of the four edges.
inline Edges<ScaledPixels> hairline_edges(const Edges<Pixels>& e, float scale) {
#if defined(__SSE2__)
  static_assert(sizeof(Edges<Pixels>) == 4 * sizeof(float));
  const __m128 v = _mm_loadu_ps(&e.top.value);
  const __m128 zero = _mm_setzero_ps();
  // The snap of a width that is not below zero, then at least one: a snapped value of one or
  // less (a negative or NaN scale too) becomes one, so the snap's sign handling can go: the
  // ceiling of v × s - 0.5 is the snapped value wherever that is above one. `_mm_max_ps`
  // answers its second operand for a NaN or an equal one, as `number_max` against one does.
  const __m128 scaled = _mm_mul_ps(_mm_and_ps(_mm_cmpgt_ps(v, zero), v), _mm_set1_ps(scale));
  const __m128 x = _mm_sub_ps(scaled, _mm_set1_ps(0.5f));
  const __m128 t = trunc_lanes(x);
  const __m128 ceiled = _mm_sub_ps(t, _mm_and_ps(_mm_cmplt_ps(t, x), _mm_set1_ps(-1.0f)));
  const __m128 widths = _mm_andnot_ps(_mm_cmpeq_ps(v, zero), _mm_max_ps(ceiled, _mm_set1_ps(1.0f)));
  alignas(16) float out[4];
  _mm_store_ps(out, widths);
  return {ScaledPixels(out[0]), ScaledPixels(out[1]), ScaledPixels(out[2]), ScaledPixels(out[3])};
#else
  return {ScaledPixels(hairline(e.top.value, scale)), ScaledPixels(hairline(e.right.value, scale)),
          ScaledPixels(hairline(e.bottom.value, scale)), ScaledPixels(hairline(e.left.value, scale))};
#endif
}

}  // namespace zoda::window::device_pixels
