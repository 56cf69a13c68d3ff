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
// instructions: a float of magnitude 2^23 or more (or NaN) is whole already, any smaller one
// converts to an integer and back exactly.
#if defined(__SSE2__)
inline __m128 trunc_lanes(__m128 x) {
  const __m128 sign = _mm_set1_ps(-0.0f);
  __m128 whole = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(x)), _mm_and_ps(x, sign));  // -0.5 gives -0
  __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, x), _mm_set1_ps(8388608.0f));
  return _mm_or_ps(_mm_and_ps(small, whole), _mm_andnot_ps(small, x));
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

inline Bounds<ScaledPixels> snap_bounds(const Bounds<Pixels>& b, float scale) {
  float x0 = snap(b.origin.x.value, scale), y0 = snap(b.origin.y.value, scale);
  float x1 = snap(b.right().value, scale), y1 = snap(b.bottom().value, scale);
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(number_max(x1, x0) - x0), ScaledPixels(number_max(y1, y0) - y0)}};
}

inline Bounds<ScaledPixels> scale_outward(const Bounds<Pixels>& b, float scale) {
  float x0 = floor_float(b.origin.x.value * scale), y0 = floor_float(b.origin.y.value * scale);
  float x1 = ceil_float(b.right().value * scale), y1 = ceil_float(b.bottom().value * scale);
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(number_max(x1, x0) - x0), ScaledPixels(number_max(y1, y0) - y0)}};
}

inline float hairline(float v, float scale) {
  if (v == 0.0f) return 0.0f;
  return number_max(snap(number_max(v, 0.0f), scale), 1.0f);
}

}  // namespace zoda::window::device_pixels
