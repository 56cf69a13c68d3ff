// The renderer's shader maths in plain C++, evaluated at one pixel centre: what the pixel tests
// expect the GPU to draw. Colours are unpremultiplied RGBA in 0..1.
#pragma once

#include "zoda/scene/scene.h"

namespace zoda_gl_reference {

struct Color {
  float r = 0, g = 0, b = 0, a = 0;
};

Color hsla_to_rgba(zoda::Hsla hsla);
// Negative inside the rounded rectangle.
float quad_sdf(float x, float y, const zoda::Bounds<zoda::ScaledPixels>& bounds, const zoda::Corners<zoda::ScaledPixels>& radii);
// Without the gradients' dithering noise.
Color fill_color(const zoda::Background& background, float x, float y, const zoda::Bounds<zoda::ScaledPixels>& bounds);

// Each primitive's colour at the pixel whose centre is (x, y), before clipping.
Color quad_color(const zoda::Quad& quad, float x, float y);
Color shadow_color(const zoda::scene::Shadow& shadow, float x, float y);
Color underline_color(const zoda::Underline& underline, float x, float y);
// The coverage of a path triangle with curve coordinates at the pixel (an st gradient over the
// triangle's plane).
float curve_coverage(const zoda::PathVertex<zoda::ScaledPixels> (&triangle)[3], float x, float y);

bool inside(const zoda::Bounds<zoda::ScaledPixels>& clip, float x, float y);

// The frame's blending of a straight-alpha colour over what is there (RGB only).
Color blend_over(Color below, Color above);
// 0..255, as the frame stores it.
struct Pixel {
  int r, g, b, a;
};
Pixel to_pixel(Color c);

}  // namespace zoda_gl_reference
