#pragma once
// Pixel operations of animation frames, on 8-bit rgba that is not premultiplied, rows packed
// without gaps: putting new pixels onto a frame, and moving a rectangle between two frames of
// one image. Each pixel is either replaced or blended with the source-over operator.
#include <cstdint>

namespace terminal::kitty {

// Source-over of one pixel onto another.
void blend_pixel(uint8_t* dst, const uint8_t* src);

// Puts a `sw` x `sh` source at (x, y) of a `dw` x `dh` destination, clipped to it.
void compose_rect(uint8_t* dst, uint32_t dw, uint32_t dh, const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t x,
                  uint32_t y, bool replace);

// Moves `w` x `h` pixels from (sx, sy) of one frame to (dx, dy) of another (or the same; the
// rectangles then do not overlap), both `frame_width` pixels wide. The caller checked the bounds.
void compose_canvas_rect(uint8_t* dst, const uint8_t* src, uint32_t frame_width, uint32_t w, uint32_t h, uint32_t sx,
                         uint32_t sy, uint32_t dx, uint32_t dy, bool replace);

}  // namespace terminal::kitty
