// One EGL display with one OpenGL 3.3 core context per native display (the surfaceless Mesa
// display for off-screen work). Every renderer of that display draws with the shared context,
// made current with its own window surface (or none), so buffers, textures and programs are
// shared and the instance-buffer pool serves all windows. Used on the UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "zoda/base/error.h"
#include "zoda_gl/gl_internal.h"
#include "zoda_gl/surface.h"

namespace zoda_gl::device {

class Device {
 public:
  // The device of an X11 display, or of the surfaceless platform for nullptr; made on first use.
  static zoda::Result<Device*> get(void* x11_display);
  // Ends the device of an X11 display: its context and EGL display go; what still names the
  // device finds it unable to make anything current.
  static void release(void* x11_display);

  // A window surface for an X11 window, with the configuration of the window's visual.
  zoda::Result<EGLSurface> create_window_surface(const surface::X11Window& window, bool transparent);
  void destroy_surface(EGLSurface surface);
  // Makes the context current with `surface` (EGL_NO_SURFACE: off screen); false when EGL
  // refuses (the window is gone).
  bool make_current(EGLSurface surface);
  // Lets go of the context on the calling thread, so that another thread can make it current.
  void release_current();
  bool swap_buffers(EGLSurface surface);

  EGLDisplay display() const { return display_; }
  // The vertex array every draw binds (core profile draws need one; vertices come from ids).
  GLuint vertex_array() const { return vertex_array_; }
  int32_t max_texture_size() const { return max_texture_size_; }
  // The largest buffer a texture buffer can show, in bytes.
  uint64_t max_texture_buffer_bytes() const { return max_texture_buffer_bytes_; }
  // Whether the context rasterises on the CPU (Mesa's llvmpipe or softpipe): its frames are in
  // main memory already, and EGL presents them to X11 windows through the X socket.
  bool software() const { return software_; }
  // Whether glReadPixels can hand rows back top to bottom (GL_MESA_pack_invert).
  bool reads_top_down() const { return reads_top_down_; }
  // False once released: the X connection may be closing, so nothing may be sent on it.
  bool alive() const { return display_ != EGL_NO_DISPLAY; }

 private:
  Device() = default;
  zoda::Result<void> init(void* x11_display);
  void shut_down();

  void* x11_display_ = nullptr;
  bool released_ = false;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLConfig context_config_ = nullptr;  // null with a configless context
  EGLSurface current_ = EGL_NO_SURFACE;
  bool current_known_ = false;
  GLuint vertex_array_ = 0;
  int32_t max_texture_size_ = 16384;
  uint64_t max_texture_buffer_bytes_ = 0;
  bool software_ = false;
  bool reads_top_down_ = false;
};

// Whether a GL_RENDERER string names a rasteriser that runs on the CPU.
bool is_software_renderer(std::string_view renderer);

}  // namespace zoda_gl::device
