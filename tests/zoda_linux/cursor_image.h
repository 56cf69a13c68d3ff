// What the X server shows for the pointer, read through XFixes, and the cursor another client
// gets for a CSS cursor name: from the cursor theme, else the core cursor font's glyph.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zoda_linux_test {

struct CursorImage {
  uint16_t width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<uint32_t> pixels;
  friend bool operator==(const CursorImage&, const CursorImage&) = default;
};

inline CursorImage cursor_image(xcb_connection_t* c) {
  CursorImage image;
  auto version = xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr);
  free(version);
  auto reply = xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
  if (!reply) return image;
  image = {reply->width, reply->height, reply->xhot, reply->yhot, {}};
  uint32_t* data = xcb_xfixes_get_cursor_image_cursor_image(reply);
  image.pixels.assign(data, data + xcb_xfixes_get_cursor_image_cursor_image_length(reply));
  free(reply);
  return image;
}

// A cursor of `name` made by this connection; `core_font` is an opened "cursor" font.
inline uint32_t named_cursor(xcb_connection_t* c, xcb_cursor_context_t* context, uint32_t core_font, const char* name,
                             uint16_t core_glyph) {
  uint32_t cursor = xcb_cursor_load_cursor(context, name);
  if (cursor != XCB_CURSOR_NONE) return cursor;
  cursor = xcb_generate_id(c);
  xcb_create_glyph_cursor(c, cursor, core_font, core_font, core_glyph, uint16_t(core_glyph + 1), 0, 0, 0, 0xffff,
                          0xffff, 0xffff);
  return cursor;
}

}  // namespace zoda_linux_test
