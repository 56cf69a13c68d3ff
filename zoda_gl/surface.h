// What a renderer draws into: a native X11 window handed in by the platform, or nothing, for
// headless windows and tests, which draw off screen through surfaceless EGL.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/base/geometry.h"

struct _XDisplay;  // Xlib's Display

namespace zoda_gl::surface {

// An X11 window of the platform's Xlib connection; `visual_id` is the visual the window
// was made with (0: any), which decides the EGL configuration of the window surface. A
// transparent window must be made with a 32-bit ARGB visual.
struct X11Window {
  _XDisplay* display = nullptr;
  uint64_t window = 0;
  uint32_t visual_id = 0;
};

struct RenderSurface {
  std::optional<X11Window> window;   // none: off screen
  zoda::Size<zoda::DevicePixels> size;  // the drawable size in device pixels
  bool transparent = false;
};

// Gives up the EGL display made for an X11 display; the platform calls it before it closes the
// X connection, after every renderer of that display is gone.
void release_x11_display(_XDisplay* display);

}  // namespace zoda_gl::surface

namespace zoda_gl {
using surface::RenderSurface;
using surface::X11Window;
}  // namespace zoda_gl
