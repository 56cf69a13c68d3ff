// How logical values become device pixels when painted (s is the window's scale factor):
// - snap: the nearest whole device pixel to v × s, halves toward zero, never -0; rectangles
//   snap their origin and far corner;
// - outward: origin floored, far corner ceiled, so a clip never cuts a partly covered pixel;
// - hairline: a width of exactly zero stays zero, any other becomes at least one device pixel;
// - radii, blurs and path geometry are only scaled.
#pragma once

#include <cmath>

#include "zoda/geometry.h"

namespace zoda::window::device_pixels {

// std::fmax, written out: baseline x86-64 makes std::fmax a library call. Of equal values
// (zeros of either sign) the second is answered, as the instruction does.
inline float number_max(float a, float b) { return a > b || b != b ? a : b; }

inline float snap(float v, float scale) {
  float scaled = v * scale;
  float magnitude = std::ceil(std::fabs(scaled) - 0.5f);
  return std::copysign(magnitude, scaled) + 0.0f;  // never -0: records compare bit for bit
}

inline Bounds<ScaledPixels> snap_bounds(const Bounds<Pixels>& b, float scale) {
  float x0 = snap(b.origin.x.value, scale), y0 = snap(b.origin.y.value, scale);
  float x1 = snap(b.right().value, scale), y1 = snap(b.bottom().value, scale);
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(number_max(x1, x0) - x0), ScaledPixels(number_max(y1, y0) - y0)}};
}

inline Bounds<ScaledPixels> scale_outward(const Bounds<Pixels>& b, float scale) {
  float x0 = std::floor(b.origin.x.value * scale), y0 = std::floor(b.origin.y.value * scale);
  float x1 = std::ceil(b.right().value * scale), y1 = std::ceil(b.bottom().value * scale);
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(number_max(x1, x0) - x0), ScaledPixels(number_max(y1, y0) - y0)}};
}

inline float hairline(float v, float scale) {
  if (v == 0.0f) return 0.0f;
  return number_max(snap(number_max(v, 0.0f), scale), 1.0f);
}

}  // namespace zoda::window::device_pixels
