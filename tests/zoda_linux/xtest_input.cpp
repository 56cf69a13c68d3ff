#include "tests/zoda_linux/xtest_input.h"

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
  XFlush(display_);
}

void XTestPointer::button(unsigned number, bool down) {
  XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
  XFlush(display_);
}

}  // namespace zoda_linux_test

namespace zoda_linux_test {

void XTestPointer::key(unsigned keycode, bool down) {
  XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
  XFlush(display_);
}

}  // namespace zoda_linux_test
