// What the X server shows of its root window, read back at a point or over a rectangle.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace zoda_linux_test {

// The colour the server shows at a point of the root window, as 0xRRGGBB (24-bit depth).
inline std::optional<uint32_t> root_pixel_at(xcb_connection_t* c, xcb_window_t root, int x, int y) {
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
  if (!image) return std::nullopt;
  const uint8_t* bytes = xcb_get_image_data(image);
  uint32_t rgb = uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];  // B, G, R, X
  free(image);
  return rgb;
}

// The colours of a rectangle of the root window, row by row, as 0xRRGGBB (24-bit depth), read at
// once; empty when the server does not answer.
inline std::vector<uint32_t> root_pixels_in(xcb_connection_t* c, xcb_window_t root, int x, int y, int width,
                                            int height) {
  std::vector<uint32_t> out;
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), ~0u),
      nullptr);
  if (!image) return out;
  const auto* bytes = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
  const int count = xcb_get_image_data_length(image) / 4;
  out.reserve(size_t(count));
  for (int i = 0; i < count; ++i) out.push_back(bytes[i] & 0xffffff);
  free(image);
  return out;
}

}  // namespace zoda_linux_test
