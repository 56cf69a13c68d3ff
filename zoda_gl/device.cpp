/*
 * Keeps one EGL display and OpenGL context for each native display in a process-wide registry, and
 * binds that context to whichever surface is to be drawn. Device::get() returns a live entry or
 * builds one through init(), which leaves the new context current without a surface.
 * Device::release() shuts an entry down but keeps the object, so pointers handed out earlier stay
 * valid. Each device remembers its last bound surface so that make_current() can skip repeated
 * binds; code that unbinds or destroys must keep that memory in step.
 */
#include <dlfcn.h>
#include <fmt/core.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/log.h"
#include "zoda_gl/device_internal.h"

// Xlib's headers define words such as None and Status as macros: this file stays out of unity
// batches, and nothing else includes them.
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

namespace zoda_gl::device {

namespace {

constexpr std::string_view device_log_target = "zoda_gl::device";

// Reading the EGL error also resets it, so a second text made for the same failure would show
// 0x3000 (EGL_SUCCESS).
std::string egl_error_text(std::string_view what) { return fmt::format("{} (EGL error 0x{:x})", what, eglGetError()); }

std::string gl_text(const GLubyte* c) {
  std::string text;
  for (; c && *c; ++c) text.push_back(char(*c));
  return text;
}

std::string gl_string(GLenum name) { return gl_text(glGetString(name)); }

// Compares whole space-separated names, so a name that is merely the start of a longer one does
// not match. A null list, which eglQueryString returns on failure, has no extensions.
bool has_extension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    size_t end = rest.find(' ');
    if (rest.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// The shared objects loaded into the process, by path.
std::vector<std::string> loaded_objects() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // The main program is reported with an empty name and is skipped; returning 0 keeps the
        // iteration going.
        if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        return 0;
      },
      &paths);
  return paths;
}

// Keeps what EGL loaded for a display (its driver and the driver's own libraries) loaded for the
// rest of the process. Drivers unload when their last display terminates, and the state they
// keep for the process goes with them unfreed; the next display would load and set it all up
// again. The extra references are never given back.
void keep_loaded_since(const std::vector<std::string>& before) {
  for (const std::string& path : loaded_objects()) {
    if (std::find(before.begin(), before.end(), path) == before.end()) {
      (void)dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
  }
}

struct Registry {
  std::mutex mutex;
  // Held by pointer, so a Device* from get() stays valid when the vector grows.
  std::vector<std::unique_ptr<Device>> devices;
};

// Devices live until released, and the surfaceless one for the whole process: EGL displays are
// not torn down at exit, when drivers may already be unloading.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  // A prefix test, because the driver may append details such as "llvmpipe (LLVM ...)".
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast"}) {
    if (renderer.starts_with(name)) return true;
  }
  return false;
}

zoda::Result<Device*> Device::get(void* x11_display) {
  Registry& r = registry();
  // Held through init() as well, so two callers cannot both build a device for one display.
  std::lock_guard lock(r.mutex);
  for (auto& d : r.devices) {
    // release() sets x11_display_ to null, so without the released_ test a request for the
    // surfaceless device could get a dead one.
    if (!d->released_ && d->x11_display_ == x11_display) return d.get();
  }
  std::unique_ptr<Device> device(new Device);
  if (auto made = device->init(x11_display); !made) return std::unexpected(made.error());
  r.devices.push_back(std::move(device));
  return r.devices.back().get();
}

// The device object stays (pools and atlases may still name it, and then find it gone); its
// context and EGL display go.
void Device::release(void* x11_display) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& d : r.devices) {
    // A null argument matches nothing: the surfaceless device and those already released hold null
    // too.
    if (x11_display && d->x11_display_ == x11_display) {
      d->shut_down();
      d->x11_display_ = nullptr;
      d->released_ = true;
    }
  }
}

zoda::Result<void> Device::init(void* x11_display) {
  x11_display_ = x11_display;
  auto fail = [](std::string text) { return zoda::err(zoda::Errc::gpu, std::move(text)); };
  // Taken before the first EGL call here, since whatever is missing from this list after
  // eglInitialize counts as loaded for the display.
  const std::vector<std::string> loaded_before = loaded_objects();

  const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (x11_display) {
    if (!has_extension(client_extensions, "EGL_KHR_platform_x11") && !has_extension(client_extensions, "EGL_EXT_platform_x11")) {
      return fail("EGL cannot draw to X11 windows (no EGL_KHR_platform_x11)");
    }
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x11_display, nullptr);
  } else {
    if (!has_extension(client_extensions, "EGL_MESA_platform_surfaceless")) {
      return fail("EGL cannot draw off screen (no EGL_MESA_platform_surfaceless)");
    }
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  if (display_ == EGL_NO_DISPLAY) return fail(egl_error_text("no EGL display"));
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display_, &major, &minor)) return fail(egl_error_text("could not initialise EGL"));
  keep_loaded_since(loaded_before);
  const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
  // Needed because init(), destroy_surface() and shut_down() all bind the context with no surface.
  if (!has_extension(extensions, "EGL_KHR_surfaceless_context")) {
    eglTerminate(display_);
    return fail("EGL cannot make a context current without a surface (no EGL_KHR_surfaceless_context)");
  }
  // EGL starts each thread on OpenGL ES, so desktop OpenGL has to be chosen before the context is
  // created.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    eglTerminate(display_);
    return fail(egl_error_text("EGL has no desktop OpenGL"));
  }

  // A context without a configuration serves window surfaces of every visual; without the
  // extension, one configuration of 8-bit RGBA serves all.
  if (!has_extension(extensions, "EGL_KHR_no_config_context") && !has_extension(extensions, "EGL_MESA_configless_context")) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE,    x11_display ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE,        8,
                             EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,       8,
                             EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, hence the test of the count.
    if (!eglChooseConfig(display_, wanted, &context_config_, 1, &count) || count < 1) {
      eglTerminate(display_);
      return fail(egl_error_text("no EGL configuration for OpenGL"));
    }
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                       EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  context_ = eglCreateContext(display_, context_config_ ? context_config_ : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                              context_attributes);
  if (context_ == EGL_NO_CONTEXT) {
    eglTerminate(display_);
    return fail(egl_error_text("could not make an OpenGL 3.3 core context"));
  }
  if (!make_current(EGL_NO_SURFACE)) {
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
    return fail(egl_error_text("could not make the OpenGL context current"));
  }
  glGenVertexArrays(1, &vertex_array_);
  GLint max_texture = 0, max_buffer_texels = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &max_buffer_texels);
  max_texture_size_ = std::max<GLint>(max_texture, 1024);
  // The limit is in texels, and a GL_RGBA32UI texel takes 16 bytes: the floor of 65,536 texels
  // gives 1,048,576 bytes. Widening comes before the multiplication, as 2^27 texels would already
  // overflow 32 signed bits.
  max_texture_buffer_bytes_ = uint64_t(std::max<GLint>(max_buffer_texels, 65536)) * 16;
  software_ = is_software_renderer(gl_string(GL_RENDERER));
  GLint extension_count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &extension_count);
  // The core profile has no single extension string, so names are fetched by index until the
  // wanted one turns up.
  for (GLint i = 0; i < extension_count && !reads_top_down_; ++i) {
    reads_top_down_ = gl_text(glGetStringi(GL_EXTENSIONS, GLuint(i))) == "GL_MESA_pack_invert";
  }
  MIRVO_DEBUG(device_log_target, "EGL {}.{}, {} ({})", major, minor, gl_string(GL_RENDERER), gl_string(GL_VERSION));
  return {};
}

void Device::shut_down() {
  if (display_ == EGL_NO_DISPLAY) return;
  if (make_current(EGL_NO_SURFACE)) glDeleteVertexArrays(1, &vertex_array_);
  // Unbound first, because EGL puts off destroying a context while it is current.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
  eglTerminate(display_);
  // This is what alive(), make_current() and destroy_surface() test, so holders of the pointer are
  // turned away from here on.
  display_ = EGL_NO_DISPLAY;
  context_ = EGL_NO_CONTEXT;
  current_known_ = false;
}

zoda::Result<EGLSurface> Device::create_window_surface(const surface::X11Window& window, bool transparent) {
  // EGL's software path does not survive a window the server does not know: ask the server first.
  xcb_connection_t* connection = XGetXCBConnection(window.display);
  xcb_generic_error_t* error = nullptr;
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(window.window)), &error);
  // The caller owns both the error and the reply; free accepts the null of whichever is not set.
  free(error);
  if (!geometry) return zoda::err(zoda::Errc::gpu, fmt::format("the X server has no window 0x{:x}", window.window));
  free(geometry);
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                           EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, transparent ? 8 : 0, EGL_NONE};
  EGLint count = 0;
  // The first call only counts the matches; the second fills an array of that size.
  eglChooseConfig(display_, wanted, nullptr, 0, &count);
  std::vector<EGLConfig> configs(size_t(std::max(count, 0)));
  if (count < 1 || !eglChooseConfig(display_, wanted, configs.data(), count, &count)) {
    return zoda::err(zoda::Errc::gpu, egl_error_text("no EGL configuration for the window"));
  }
  EGLConfig chosen = nullptr;
  for (EGLConfig config : configs) {
    EGLint visual = 0;
    eglGetConfigAttrib(display_, config, EGL_NATIVE_VISUAL_ID, &visual);
    // A visual id of 0 means no preference and takes the first configuration in EGL's order;
    // otherwise the ids must be equal.
    if (window.visual_id == 0 || uint32_t(visual) == window.visual_id) {
      chosen = config;
      break;
    }
  }
  if (!chosen) {
    return zoda::err(zoda::Errc::gpu, fmt::format("no EGL configuration for the window's visual 0x{:x}", window.visual_id));
  }
  // A context tied to a configuration takes precedence over the visual match; with a configless
  // context the match stands.
  if (context_config_ && context_config_ != chosen) chosen = context_config_;
  // For X11 this EGL call takes a pointer to the window id, not the id itself, and reads it as an
  // unsigned long.
  unsigned long native = static_cast<unsigned long>(window.window);
  EGLSurface surface = eglCreatePlatformWindowSurface(display_, chosen, &native, nullptr);
  if (surface == EGL_NO_SURFACE) return zoda::err(zoda::Errc::gpu, egl_error_text("could not make the window's EGL surface"));
  return surface;
}

void Device::destroy_surface(EGLSurface surface) {
  if (surface == EGL_NO_SURFACE || display_ == EGL_NO_DISPLAY) return;
  // EGL would put off destroying a surface that is still current, and current_ would keep its old
  // handle. A later surface given the same handle value would then look bound already, and
  // make_current() would skip it.
  if (current_known_ && current_ == surface) make_current(EGL_NO_SURFACE);
  eglDestroySurface(display_, surface);
}

bool Device::make_current(EGLSurface surface) {
  if (display_ == EGL_NO_DISPLAY) return false;
  // The remembered surface covers only this device's own binds. Another device may have made its
  // context current on this thread since, so EGL is asked as well.
  if (current_known_ && current_ == surface && eglGetCurrentContext() == context_) return true;
  if (!eglMakeCurrent(display_, surface, surface, context_)) {
    // What is bound is no longer certain, so the next call goes to EGL again.
    current_known_ = false;
    MIRVO_ERROR(device_log_target, "{}", egl_error_text("could not make the OpenGL context current"));
    return false;
  }
  current_ = surface;
  current_known_ = true;
  // Frames are paced by the frame clock, never by waiting for a vertical blank.
  if (surface != EGL_NO_SURFACE) eglSwapInterval(display_, 0);
  return true;
}

void Device::release_current() {
  if (display_ == EGL_NO_DISPLAY) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  // The memory belongs to the device, not to a thread: clearing it makes the next make_current()
  // bind anew, on whichever thread it runs.
  current_known_ = false;
}

// The surface has to be the one current on this thread, as eglSwapBuffers requires.
bool Device::swap_buffers(EGLSurface surface) {
  if (eglSwapBuffers(display_, surface)) return true;
  MIRVO_ERROR(device_log_target, "{}", egl_error_text("could not present the frame"));
  return false;
}

}  // namespace zoda_gl::device

namespace zoda_gl::surface {

void release_x11_display(_XDisplay* display) { device::Device::release(display); }

}  // namespace zoda_gl::surface
