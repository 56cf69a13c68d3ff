// Reading what a private X server shows: the colours of the root window and its first viewable
// top-level window.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tests/zoda_linux/loop_wait.h"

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

// The first viewable top-level window on the screen other than `except`, once there is one
// (two minutes at most: a bound only a broken run reaches); 0 when none showed.
inline xcb_window_t wait_for_viewable_window(xcb_connection_t* c, xcb_window_t root, xcb_window_t except = 0) {
  xcb_window_t found = 0;
  within_seconds(120, [&] {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return false;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (children[i] == except) continue;
      auto attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) found = children[i];
      free(attributes);
    }
    free(tree);
    return found != 0;
  });
  return found;
}

}  // namespace zoda_linux_test
