// The platform's renderer: the OpenGL renderer of zoda_gl drawing into each window's EGL window
// surface (with a software rasteriser on a local server: presenting through shared memory). The
// windows of one X display share one instance-buffer pool; the display's GL side (pool, context,
// EGL display) is given up before the platform closes its X connection.
//
// Starting GL (the driver, its context, the shaders) takes from a tenth of a second to a second.
// When asked to, the first window's renderer is made on a thread of its own, `zoda-gl-start`,
// which begins once the window's first frame is on screen; until it is ready, frames show their
// quads (see quad_frame.h), and the window is asked for a whole frame once it is. From then on
// the context is used on the UI thread only.
#pragma once

#include <memory>

#include "zoda_linux/renderer.h"

namespace zoda_gl::instance_buffer_pool {
class InstanceBufferPool;
}

namespace zoda_linux::gl_renderer {

struct GlStart;

class GlRenderers {
 public:
  // `start_in_background`: the first window that can be told when its renderer is ready gets
  // one made on its own thread.
  explicit GlRenderers(bool start_in_background = false);
  ~GlRenderers();
  GlRenderers(const GlRenderers&) = delete;
  GlRenderers& operator=(const GlRenderers&) = delete;

  // A renderer for the target's window, drawing with the shared pool.
  zoda::Result<std::unique_ptr<WindowRenderer>> make(const RenderTarget& target);
  // Ends the GL side of `display`: the pool's buffers go, then its EGL display. Renderers still
  // alive afterwards answer errors and draw nothing. Call it before the X connection closes.
  void release_display(_XDisplay* display);

 private:
  std::unique_ptr<WindowRenderer> start(const RenderTarget& target);

  std::shared_ptr<zoda_gl::instance_buffer_pool::InstanceBufferPool> pool_;
  bool start_in_background_;
  std::weak_ptr<GlStart> starting_;
};

}  // namespace zoda_linux::gl_renderer

namespace zoda_linux {
using gl_renderer::GlRenderers;
}
