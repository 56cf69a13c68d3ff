// The seam between a native window and what draws into it. A window owns one renderer, made by
// the platform's renderer factory for the window's X11 window (or for no window: off screen).
#pragma once

#include <cstdint>
#include <memory>

#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/platform/platform.h"
#include "zoda/image/rgba_image.h"

struct _XDisplay;
struct xcb_connection_t;

namespace zoda_linux::renderer {

// What a renderer draws into: an X11 window of the platform's Xlib connection, made with
// `visual_id` (a transparent window has a 32-bit ARGB visual), or nothing (window 0).
struct RenderTarget {
  _XDisplay* display = nullptr;
  uint64_t window = 0;
  uint32_t visual_id = 0;
  int32_t width = 0;  // the drawable size, device pixels
  int32_t height = 0;
  bool transparent = false;
  uint32_t background_pixel = 0;  // what the server fills the window with where nothing was drawn
  xcb_connection_t* xcb = nullptr;  // the same connection, for requests of its own
  // Called on any thread when a renderer that was still starting can draw: the window asks for a
  // whole frame. None: the renderer is ready when made. Shared, as targets are copied.
  std::shared_ptr<zoda::Callback<void()>> ready;
};

class WindowRenderer {
 public:
  virtual ~WindowRenderer() = default;
  virtual void update_drawable_size(int32_t width, int32_t height) = 0;
  virtual void update_transparency(bool transparent) = 0;
  // While set, a frame is finished before `draw` returns (frames drawn during a resize).
  virtual void set_presents_with_transaction(bool presents_with_transaction) = 0;
  virtual std::shared_ptr<zoda::platform::PlatformAtlas> sprite_atlas() = 0;
  // Renders and presents the finished scene at the drawable size; failures are logged. Only what
  // changed since the last frame may reach the window.
  virtual void draw(const zoda::scene::Scene& scene) = 0;
  // The window's pixels were lost (exposed): the next frame reaches it whole.
  virtual void contents_lost() = 0;
  // Whether a whole frame at the drawable size reached the window after the server sent the
  // event numbered `sequence`: an exposure that frame painted over needs no new one.
  virtual bool painted_after(uint32_t sequence) const = 0;
  virtual zoda::Result<zoda::RgbaImage> render_to_image(const zoda::scene::Scene& scene) = 0;
};

using RendererFactory = zoda::Callback<zoda::Result<std::unique_ptr<WindowRenderer>>(const RenderTarget&)>;

}  // namespace zoda_linux::renderer

namespace zoda_linux {
using renderer::RendererFactory;
using renderer::RenderTarget;
using renderer::WindowRenderer;
}  // namespace zoda_linux
