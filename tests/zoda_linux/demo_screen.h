// The private X server the page tests drive zoda-demo on, with the two connections they keep for
// the whole test: one injecting input through XTest (Xvfb resets when its last client leaves, so
// this one keeps it) and a peer that reads the screen.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/zoda_linux/demo_process.h"
#include "tests/zoda_linux/servers.h"
#include "tests/zoda_linux/xtest_input.h"

namespace zoda_linux_test {

struct DemoScreen {
  Xvfb server;
  XTestPointer input;
  xcb_connection_t* peer = nullptr;
  xcb_screen_t* screen = nullptr;

  DemoScreen() = default;
  DemoScreen(const DemoScreen&) = delete;
  DemoScreen& operator=(const DemoScreen&) = delete;
  ~DemoScreen() {
    if (peer) xcb_disconnect(peer);
  }

  // Empty once the server runs and both connections are open; else what failed.
  std::string start(const char* geometry = "640x480x24") {
    if (!server.start(geometry)) return "Xvfb did not start";
    if (!input.open(server.name())) return "no XTest connection to " + server.name();
    peer = xcb_connect(server.name().c_str(), nullptr);
    if (xcb_connection_has_error(peer)) return "no connection to " + server.name();
    screen = xcb_setup_roots_iterator(xcb_get_setup(peer)).data;
    return {};
  }
  xcb_window_t root() const { return screen->root; }
  // The colour shown at a point of the screen, as 0xRRGGBB.
  std::optional<uint32_t> pixel(int x, int y) const { return root_pixel_at(peer, screen->root, x, y); }
  // Whether a client's window holds the input focus (not none, the pointer's root or the root).
  bool window_has_focus() const {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(peer, xcb_get_input_focus(peer), nullptr);
    if (!reply) return false;
    const xcb_window_t focus = reply->focus;
    free(reply);
    return focus != XCB_NONE && focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus != screen->root;
  }
  // The colours of a rectangle, row by row, read at once.
  std::vector<uint32_t> pixels(int x, int y, int width, int height) const {
    return root_pixels_in(peer, screen->root, x, y, width, height);
  }
};

}  // namespace zoda_linux_test
