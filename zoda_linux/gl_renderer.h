// The platform's renderer: the OpenGL renderer of zoda_gl drawing into each window's EGL window
// surface (with a software rasteriser on a local server: presenting through shared memory). The windows of one X display share one instance-buffer pool; the display's GL side
// (pool, context, EGL display) is given up before the platform closes its X connection.
#pragma once

#include <memory>

#include "zoda_linux/renderer.h"

namespace zoda_gl::instance_buffer_pool {
class InstanceBufferPool;
}

namespace zoda_linux::gl_renderer {

class GlRenderers {
 public:
  GlRenderers();
  ~GlRenderers();
  GlRenderers(const GlRenderers&) = delete;
  GlRenderers& operator=(const GlRenderers&) = delete;

  // A renderer for the target's window, drawing with the shared pool.
  zoda::Result<std::unique_ptr<WindowRenderer>> make(const RenderTarget& target);
  // Ends the GL side of `display`: the pool's buffers go, then its EGL display. Renderers still
  // alive afterwards answer errors and draw nothing. Call it before the X connection closes.
  void release_display(_XDisplay* display);

 private:
  std::shared_ptr<zoda_gl::instance_buffer_pool::InstanceBufferPool> pool_;
};

}  // namespace zoda_linux::gl_renderer

namespace zoda_linux {
using gl_renderer::GlRenderers;
}
