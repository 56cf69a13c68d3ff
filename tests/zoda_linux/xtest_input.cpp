/*
 * Injects pointer, button and key input into an X server through the XTest extension. The injector
 * holds its own Xlib connection, and its input calls send a fake event and then wait in XSync for
 * the server to catch up. The suite helpers pair it with a private server, which starts first
 * because the injector connects to the display name that server picked.
 */
#include "tests/zoda_linux/xtest_input.h"

#include "tests/zoda_linux/servers.h"  // before Xlib, whose macros collide with it

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zoda_linux_test {

bool XTestPointer::open(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return false;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  return XTestQueryExtension(display_, &event_base, &error_base, &major, &minor);
}

XTestPointer::~XTestPointer() {
  if (display_) XCloseDisplay(display_);
}

void XTestPointer::move_to(int x, int y) {
  XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
  XSync(display_, False);
}

void XTestPointer::button(unsigned number, bool down, unsigned delay_ms) {
  XTestFakeButtonEvent(display_, number, down ? True : False, delay_ms);
  XSync(display_, False);
}

void XTestPointer::key(unsigned keycode, bool down) {
  XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
  XSync(display_, False);
}

void sync_with_server(_XDisplay* display) { XSync(display, False); }

void start_input_server(Xvfb*& xvfb, XTestPointer*& injector) {
  xvfb = new Xvfb;
  if (!xvfb->start()) {
    delete xvfb;
    xvfb = nullptr;
    return;
  }
  injector = new XTestPointer;
  if (!injector->open(xvfb->name())) {
    delete injector;
    injector = nullptr;
  }
}

void stop_input_server(Xvfb*& xvfb, XTestPointer*& injector) {
  // The connection closes before its server ends: Xlib's default I/O error handler exits the
  // process when a connection in use breaks.
  delete injector;
  injector = nullptr;
  delete xvfb;
  xvfb = nullptr;
}

}  // namespace zoda_linux_test
