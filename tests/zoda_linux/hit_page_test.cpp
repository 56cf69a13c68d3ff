// zoda-demo's "hit" page in a real window under a private Xvfb, driven with XTest: a click where
// the blocking hitbox B covers the pass-through hitbox A reaches A's and B's mouse-down listeners
// in capture then bubble order, with only B hovered; and the cursor each hitbox asks for is the
// one the server shows over it, the same image as the cursor of that name loaded by another
// client.
#include <X11/cursorfont.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "tests/zoda_linux/cursor_image.h"
#include "tests/zoda_linux/demo_screen.h"

namespace zoda_linux_hit_page_test {

using zoda_linux_test::CursorImage;
using zoda_linux_test::cursor_image;

using zoda_linux_test::within_seconds;

TEST(HitPage, AClickOnTheBlockingHitboxReachesBothListenersAndEachHitboxShowsItsCursor) {
  zoda_linux_test::DemoScreen x11;
  ASSERT_EQ(x11.start(), "");
  zoda_linux_test::XTestPointer& pointer = x11.input;
  xcb_connection_t* peer = x11.peer;
  xcb_screen_t* screen = x11.screen;

  // The reference: a window of this client at (400, 400) wearing the cursor of each name.
  xcb_cursor_context_t* context = nullptr;
  ASSERT_GE(xcb_cursor_context_new(peer, screen, &context), 0);
  uint32_t font = xcb_generate_id(peer);
  xcb_open_font(peer, font, 6, "cursor");
  uint32_t reference = xcb_generate_id(peer);
  xcb_create_window(peer, XCB_COPY_FROM_PARENT, reference, screen->root, 400, 400, 100, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(peer, reference);
  auto reference_image = [&](const char* name, uint16_t core_glyph) {
    uint32_t cursor = zoda_linux_test::named_cursor(peer, context, font, name, core_glyph);
    xcb_change_window_attributes(peer, reference, XCB_CW_CURSOR, &cursor);
    // A round trip: the server has the new cursor before the pointer moves (on another
    // connection), and has moved the pointer when move_to returns.
    free(xcb_get_input_focus_reply(peer, xcb_get_input_focus(peer), nullptr));
    pointer.move_to(450, 450);
    CursorImage image = cursor_image(peer);
    EXPECT_TRUE(image.width > 0 && image.pixels != CursorImage{}.pixels) << "the server shows no cursor";
    return image;
  };
  CursorImage pointing = reference_image("pointer", XC_hand2);
  CursorImage crosshair = reference_image("crosshair", XC_crosshair);
  ASSERT_NE(pointing, crosshair);

  zoda_linux_test::DemoPage demo;
  ASSERT_TRUE(demo.start(x11.server.name(), "hit"));
  // There is no window manager: the test gives the page's window the focus, as one would, and
  // with it the cursor (an application sets cursors while one of its windows is active).
  uint32_t page = zoda_linux_test::wait_for_viewable_window(peer, screen->root, reference);
  ASSERT_NE(page, 0u) << "the page's window did not show";
  xcb_set_input_focus(peer, XCB_INPUT_FOCUS_POINTER_ROOT, page, XCB_CURRENT_TIME);
  xcb_flush(peer);
  // Once the page has drawn with the pointer over B, the server shows B's cursor. The pointer
  // keeps moving until then: a move before the window's first frame hits nothing.
  int step = 0;
  CursorImage shown;
  EXPECT_TRUE(within_seconds(60, [&] {
    shown = cursor_image(peer);
    if (shown == pointing) return true;
    pointer.move_to(120 + step % 2, 120);
    ++step;
    return false;
  })) << "the cursor over B is not the one named \"pointer\"";
  // The press reaches the page after every move (one connection, handled in order).
  pointer.move_to(120, 120);

  pointer.button(1, true);
  pointer.button(1, false);
  EXPECT_EQ(demo.lines(4), (std::vector<std::string>{
                               R"({"listener":"A","phase":"capture","hovered":false})",
                               R"({"listener":"B","phase":"capture","hovered":true})",
                               R"({"listener":"B","phase":"bubble","hovered":true})",
                               R"({"listener":"A","phase":"bubble","hovered":false})",
                           }));

  // Over A alone, A's own cursor.
  pointer.move_to(60, 60);
  EXPECT_TRUE(within_seconds(60, [&] { return cursor_image(peer) == crosshair; }))
      << "the cursor over A is not the one named \"crosshair\"";

  xcb_cursor_context_free(context);
}

}  // namespace zoda_linux_hit_page_test
