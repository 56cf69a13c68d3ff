/*
 * Writes rgba rows onto a frame, either copied or blended. Both rectangle functions work out where
 * each row starts and pass it to `kgp_row`, which picks memcpy or `blend_pixel`. Only
 * `compose_rect` clips; `compose_canvas_rect` relies on its caller for bounds.
 */
#include "terminal/handler/kitty_graphics_pixel.h"

#include <algorithm>
#include <cstring>

namespace terminal::kitty {

namespace {

void kgp_row(uint8_t* dst, const uint8_t* src, size_t pixels, bool replace) {
  if (replace) {
    std::memcpy(dst, src, pixels * 4);
    return;
  }
  for (size_t i = 0; i < pixels; ++i) blend_pixel(dst + i * 4, src + i * 4);
}

}  // namespace

void blend_pixel(uint8_t* dst, const uint8_t* src) {
  const uint32_t sa = src[3];
  const uint32_t da = dst[3];
  // The resulting alpha, scaled by 255 * 255: sa + da * (1 - sa).
  const uint32_t out = sa * 255 + da * (255 - sa);
  if (out == 0) {
    std::memset(dst, 0, 4);
    return;
  }
  // Each colour is the alpha-weighted mean, rounded by adding half the divisor. Red 255 at alpha
  // 128 over opaque black: out is 65025, weighted is 8323200, the result 128. The sum is at most
  // 255 * 65025, which fits 32 bits.
  for (int c = 0; c < 3; ++c) {
    const uint32_t weighted = src[c] * sa * 255 + dst[c] * da * (255 - sa);
    dst[c] = static_cast<uint8_t>((weighted + out / 2) / out);
  }
  dst[3] = static_cast<uint8_t>((out + 127) / 255);
}

void compose_rect(uint8_t* dst, uint32_t dw, uint32_t dh, const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t x,
                  uint32_t y, bool replace) {
  // Also keeps the subtractions below from wrapping.
  if (x >= dw || y >= dh) return;
  const uint32_t rows = std::min(sh, dh - y);
  const uint32_t cols = std::min(sw, dw - x);
  for (uint32_t r = 0; r < rows; ++r) {
    kgp_row(dst + ((size_t{y} + r) * dw + x) * 4, src + size_t{r} * sw * 4, cols, replace);
  }
}

void compose_canvas_rect(uint8_t* dst, const uint8_t* src, uint32_t frame_width, uint32_t w, uint32_t h, uint32_t sx,
                         uint32_t sy, uint32_t dx, uint32_t dy, bool replace) {
  for (uint32_t r = 0; r < h; ++r) {
    kgp_row(dst + ((size_t{dy} + r) * frame_width + dx) * 4, src + ((size_t{sy} + r) * frame_width + sx) * 4, w, replace);
  }
}

}  // namespace terminal::kitty
