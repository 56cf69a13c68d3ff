// The pointer's shapes and visibility, shared by the windows of one connection. Shapes come
// from the user's cursor theme by their CSS names (xcb-cursor reads the theme the way every X
// client does); a theme without the name (or no theme, as on a bare X server) gives the
// nearest shape of the core cursor font.
#include <X11/cursorfont.h>
#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

#include "zoda/style/style.h"
#include "zoda_linux/pointer.h"
#include "zoda_linux/touch.h"
#include "zoda_linux/uri_list.h"

namespace zoda_linux::pointer {

namespace {

// One row of the fallback table: `css_name` is tried in the theme first, and `core_glyph` indexes
// the core cursor font when the theme gives nothing.
struct Shape {
  const char* css_name;
  uint16_t core_glyph;
};

// By `CursorStyle`, in its order.
constexpr Shape SHAPES[] = {
    {"default", XC_left_ptr},
    {"text", XC_xterm},
    {"crosshair", XC_crosshair},
    {"grabbing", XC_fleur},
    {"grab", XC_hand1},
    {"pointer", XC_hand2},
    {"w-resize", XC_left_side},
    {"e-resize", XC_right_side},
    {"ew-resize", XC_sb_h_double_arrow},
    {"n-resize", XC_top_side},
    {"s-resize", XC_bottom_side},
    {"ns-resize", XC_sb_v_double_arrow},
    {"nwse-resize", XC_bottom_right_corner},
    {"nesw-resize", XC_bottom_left_corner},
    {"col-resize", XC_sb_h_double_arrow},
    {"row-resize", XC_sb_v_double_arrow},
    {"vertical-text", XC_xterm},
    {"not-allowed", XC_circle},
    {"alias", XC_exchange},
    {"copy", XC_plus},
    {"context-menu", XC_left_ptr},
};
// Rows are found by the enum's numeric value, so a new style needs its row at the same position.
// The assertion compares the row count with the last enumerator; it cannot notice two rows
// swapped.
static_assert(std::size(SHAPES) == size_t(CursorStyle::ContextMenu) + 1);

}  // namespace

// Interns the atoms, opens the theme context for the connection's screen and asks whether the
// server can hide the cursor. A step that fails leaves its feature off or its atom slot unset;
// construction still completes.
PointerSystem::PointerSystem(std::shared_ptr<x11::Connection> c) : connection(std::move(c)) {
  xcb_connection_t* xcb = connection->xcb();
  struct Name {
    const char* name;
    uint32_t* slot;
  };
  PointerAtoms& a = atoms;
  const Name names[] = {
      {"XdndAware", &a.XdndAware},
      {"XdndEnter", &a.XdndEnter},
      {"XdndPosition", &a.XdndPosition},
      {"XdndStatus", &a.XdndStatus},
      {"XdndLeave", &a.XdndLeave},
      {"XdndDrop", &a.XdndDrop},
      {"XdndFinished", &a.XdndFinished},
      {"XdndSelection", &a.XdndSelection},
      {"XdndTypeList", &a.XdndTypeList},
      {"XdndActionCopy", &a.XdndActionCopy},
      {"XdndActionMove", &a.XdndActionMove},
      {"XdndActionPrivate", &a.XdndActionPrivate},
      {"text/uri-list", &a.text_uri_list},
      {"TARGETS", &a.TARGETS},
      {"ZODA_XDND_DATA", &a.ZODA_XDND_DATA},
      {"_NET_WM_MOVERESIZE", &a._NET_WM_MOVERESIZE},
  };
  std::vector<xcb_intern_atom_cookie_t> cookies;
  // All requests go out before the first reply is awaited, so the sixteen names cost about one
  // round trip instead of sixteen. Cookie i belongs to names[i], so both loops must keep the same
  // order.
  for (const Name& n : names) cookies.push_back(xcb_intern_atom(xcb, 0, uint16_t(std::strlen(n.name)), n.name));
  for (size_t i = 0; i < cookies.size(); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(xcb, cookies[i], nullptr);
    if (reply) *names[i].slot = reply->atom;
    free(reply);
  }
  hostname = uri_list::local_hostname();

  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
  // The first screen is only the starting guess; the loop replaces it with the one whose root
  // window this connection uses.
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(xcb)); it.rem; xcb_screen_next(&it))
    if (it.data->root == connection->root()) screen = it.data;
  // A null context is a valid state: `cursor` then goes straight to the core font for each style.
  if (screen && xcb_cursor_context_new(xcb, screen, &cursor_context_) < 0) cursor_context_ = nullptr;

  if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(xcb, &xcb_xfixes_id); ext && ext->present) {
    // Hiding the cursor needs XFixes 4.
    auto cookie = xcb_xfixes_query_version(xcb, 4, 0);
    if (xcb_xfixes_query_version_reply_t* reply = xcb_xfixes_query_version_reply(xcb, cookie, nullptr)) {
      xfixes_ = reply->major_version >= 4;
      free(reply);
    }
  }
  touch_opcode = touch::query_direct_touch(*connection);
}

PointerSystem::~PointerSystem() {
  // On a broken connection no request is sent for the cursors or the font, since the server
  // releases a client's ids when it disconnects. The cursor context is freed on both paths.
  if (connection->has_error()) {
    if (cursor_context_) xcb_cursor_context_free(cursor_context_);
    return;
  }
  xcb_connection_t* xcb = connection->xcb();
  for (auto& [style, cursor] : cursors_) xcb_free_cursor(xcb, cursor);
  if (cursor_font_) xcb_close_font(xcb, cursor_font_);
  if (cursor_context_) xcb_cursor_context_free(cursor_context_);
}

// Returns the server-side cursor for a style, creating it on first use and caching it by style.
// The id stays owned by this object until destruction, so callers must not free it.
uint32_t PointerSystem::cursor(CursorStyle style) {
  auto found = cursors_.find(style);
  if (found != cursors_.end()) return found->second;
  // A value outside the table takes row 0, the default arrow, instead of reading past the end.
  const Shape& shape = SHAPES[size_t(style) < std::size(SHAPES) ? size_t(style) : 0];
  xcb_connection_t* xcb = connection->xcb();
  uint32_t cursor = cursor_context_ ? xcb_cursor_load_cursor(cursor_context_, shape.css_name) : uint32_t(XCB_CURSOR_NONE);
  if (cursor == XCB_CURSOR_NONE) {
    // The font is opened once, at the first shape the theme lacks, and kept for later fallbacks.
    if (!cursor_font_) {
      cursor_font_ = xcb_generate_id(xcb);
      xcb_open_font(xcb, cursor_font_, 6, "cursor");
    }
    cursor = xcb_generate_id(xcb);
    // Black on white, as the core cursors are everywhere.
    xcb_create_glyph_cursor(xcb, cursor, cursor_font_, cursor_font_, shape.core_glyph, uint16_t(shape.core_glyph + 1), 0,
                            0, 0, 0xffff, 0xffff, 0xffff);
  }
  cursors_.emplace(style, cursor);
  return cursor;
}

// `visible_` makes repeated calls harmless: one hide request is sent until `pointer_active` shows
// the cursor again. The flag changes even without XFixes, where no request follows.
void PointerSystem::hide_until_moved() {
  if (!visible_) return;
  visible_ = false;
  if (!xfixes_) return;
  xcb_xfixes_hide_cursor(connection->xcb(), connection->root());
  connection->flush();
}

// Undoes `hide_until_moved` and does nothing while the cursor is visible, so each show request
// answers an earlier hide.
void PointerSystem::pointer_active() {
  if (visible_) return;
  visible_ = true;
  if (!xfixes_) return;
  xcb_xfixes_show_cursor(connection->xcb(), connection->root());
  connection->flush();
}

void WindowPointer::set_cursor_style(CursorStyle style) {
  // `cursor_applied` lets the first call through even when the requested style equals the initial
  // `cursor_style`, because the window has no cursor set by this method yet.
  if (style == cursor_style && cursor_applied) return;
  cursor_style = style;
  cursor_applied = true;
  if (system->connection->has_error()) return;
  uint32_t cursor = system->cursor(style);
  xcb_change_window_attributes(system->connection->xcb(), xid, XCB_CW_CURSOR, &cursor);
  system->connection->flush();
}

}  // namespace zoda_linux::pointer
