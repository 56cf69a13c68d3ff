#include "zoda_gl/shm_present.h"

#include <fmt/core.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zoda_gl/gl_internal.h"

// Xlib's headers define words such as None and Status as macros: this file stays out of unity
// batches, and nothing else includes them.
#include <X11/Xlib-xcb.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace zoda_gl::shm_present {

namespace {

// GL_MESA_pack_invert: glReadPixels hands rows back top to bottom, as X images hold them.
constexpr GLenum pack_invert_mesa = 0x8758;

zoda::Error unavailable(std::string text) { return zoda::Error(zoda::Errc::gpu, std::move(text)); }

// The frames' memory is handed to the server as a file descriptor, which only a local socket
// carries (xcb would close a TCP connection that was asked to send one).
bool is_local_connection(xcb_connection_t* connection) {
  union {
    sockaddr base;
    sockaddr_storage storage;
  } address{};
  socklen_t length = sizeof address.storage;
  if (getsockname(xcb_get_file_descriptor(connection), &address.base, &length) != 0) return false;
  return address.base.sa_family == AF_UNIX;
}

}  // namespace

// The visual's pixels as GL's BGRA bytes on this little-endian machine: 32 bits a pixel,
// least significant byte first, red, green and blue in the usual places.
bool pixels_are_bgra(xcb_connection_t* connection, uint8_t depth, uint32_t visual) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool format_fits = false;
  const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
  for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
    if (formats[i].depth == depth) format_fits = formats[i].bits_per_pixel == 32 && formats[i].scanline_pad <= 32;
  }
  if (!format_fits) return false;
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d)) {
      if (d.data->depth != depth) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != visual) continue;
        return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
               v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
      }
    }
  }
  return false;
}

// Attaching by descriptor came with MIT-SHM 1.2. Older servers only take System V ids, which name
// a segment in the server's IPC namespace rather than this process's: a sandboxed client would
// have the server read some other process's memory, so those are not used at all.
bool attaches_descriptors(uint16_t major, uint16_t minor) { return major > 1 || (major == 1 && minor >= 2); }

zoda::Result<std::unique_ptr<ShmPresenter>> ShmPresenter::create(const surface::X11Window& window) {
  xcb_connection_t* connection = XGetXCBConnection(window.display);
  if (!is_local_connection(connection)) return std::unexpected(unavailable("the X server is not on this machine"));
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
  if (!shm || !shm->present) return std::unexpected(unavailable("the X server offers no MIT-SHM"));
  xcb_shm_query_version_reply_t* version = xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
  if (!version) return std::unexpected(unavailable("the X server's MIT-SHM does not answer"));
  const uint16_t major = version->major_version, minor = version->minor_version;
  free(version);
  if (!attaches_descriptors(major, minor)) {
    return std::unexpected(unavailable(fmt::format("the X server's MIT-SHM {}.{} takes no file descriptors", major, minor)));
  }

  const auto drawable = xcb_drawable_t(window.window);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, drawable), nullptr);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, drawable), nullptr);
  const uint8_t depth = geometry ? geometry->depth : 0;
  const xcb_visualid_t visual = attributes ? attributes->visual : 0;
  free(geometry);
  free(attributes);
  if (!depth || !visual) return std::unexpected(unavailable(fmt::format("the X server has no window 0x{:x}", window.window)));
  // A window said to have another visual than it has is left to EGL, which refuses it.
  if (window.visual_id != 0 && window.visual_id != visual) {
    return std::unexpected(unavailable(fmt::format("the window has visual 0x{:x}, not 0x{:x}", visual, window.visual_id)));
  }
  if (!pixels_are_bgra(connection, depth, visual)) {
    return std::unexpected(unavailable(fmt::format("the window's visual 0x{:x} does not hold 32-bit BGRA pixels", visual)));
  }

  std::unique_ptr<ShmPresenter> presenter(new ShmPresenter(window, depth));
  presenter->gc_ = xcb_generate_id(connection);
  const uint32_t no_exposures = 0;
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_create_gc_checked(connection, presenter->gc_, drawable, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures));
  if (error) {
    free(error);
    presenter->gc_ = 0;
    return std::unexpected(unavailable("the X server made no graphics context for the window"));
  }
  return presenter;
}

ShmPresenter::ShmPresenter(const surface::X11Window& window, uint8_t depth)
    : display_(window.display), window_(window.window), depth_(depth) {}

ShmPresenter::~ShmPresenter() {
  if (!display_) return;
  xcb_connection_t* connection = XGetXCBConnection(display_);
  release(segment_, true);
  if (gc_) xcb_free_gc(connection, gc_);
  xcb_flush(connection);
}

void ShmPresenter::abandon() {
  release(segment_, false);
  display_ = nullptr;
}

// The memory has no name anyone else can reach: it is shared by handing its descriptor to the
// server, and goes once both sides have unmapped it, even when this process dies first.
zoda::Result<void> ShmPresenter::attach(Segment& segment, size_t bytes) {
  const int fd = memfd_create("zoda-frame", MFD_CLOEXEC);
  if (fd < 0) return zoda::err(zoda::Errc::gpu, fmt::format("no shared memory for a frame ({})", std::strerror(errno)));
  if (ftruncate(fd, off_t(bytes)) != 0) {
    const int cause = errno;
    close(fd);
    return zoda::err(zoda::Errc::gpu, fmt::format("no shared memory of {} bytes for a frame ({})", bytes, std::strerror(cause)));
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    const int cause = errno;
    close(fd);
    return zoda::err(zoda::Errc::gpu, fmt::format("could not map shared memory for a frame ({})", std::strerror(cause)));
  }
  // xcb owns the descriptor from here and closes it once sent; the server maps its own copy.
  xcb_connection_t* connection = XGetXCBConnection(display_);
  const xcb_shm_seg_t id = xcb_generate_id(connection);
  xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, id, fd, /*read_only=*/1));
  if (error) {
    const int code = error->error_code;
    free(error);
    munmap(memory, bytes);
    return zoda::err(zoda::Errc::gpu, fmt::format("the X server could not attach a frame's shared memory (X error {})", code));
  }
  if (xcb_connection_has_error(connection)) {
    munmap(memory, bytes);
    return zoda::err(zoda::Errc::gpu, "the X connection closed while attaching a frame's shared memory");
  }
  segment.id = id;
  segment.memory = memory;
  segment.bytes = bytes;
  return {};
}

void ShmPresenter::wait_for_fence(Segment& segment) {
  if (!segment.fence_pending) return;
  xcb_connection_t* connection = XGetXCBConnection(display_);
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus_cookie_t{segment.fence}, nullptr));
  segment.fence_pending = false;
}

// The server detaches in request order, after any put still reading the segment.
void ShmPresenter::release(Segment& segment, bool tell_server) {
  if (tell_server && display_) {
    xcb_connection_t* connection = XGetXCBConnection(display_);
    if (segment.fence_pending) xcb_discard_reply(connection, segment.fence);
    if (segment.id) xcb_shm_detach(connection, segment.id);
  }
  if (segment.memory) munmap(segment.memory, segment.bytes);
  segment = {};
}

zoda::Result<void> ShmPresenter::present(uint32_t framebuffer, Size<DevicePixels> size, const damage::PixelRect& region) {
  if (!display_) return zoda::err(zoda::Errc::gpu, "the window's X connection is gone");
  const int32_t width = size.width.value, height = size.height.value;
  const damage::PixelRect put = region.intersected(damage::PixelRect::whole(width, height));
  if (put.empty()) return {};
  Segment& segment = segment_;
  wait_for_fence(segment);
  // A segment holds frames of any size up to its own: the frames of a resize (a drag, a storm)
  // reuse it instead of mapping and faulting in new memory for each size, and a frame far
  // smaller than it gives the memory back.
  const size_t bytes = size_t(width) * size_t(height) * 4;
  if (!segment.id || bytes > segment.bytes || bytes < segment.bytes / 4) {
    release(segment, true);
    if (auto attached = attach(segment, bytes); !attached) return attached;
  }
  // The segment holds the frame at its full size, rows from the top; only the region's pixels
  // are read into their places, and only they are put, so the segment's other pixels never need
  // to be current.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, width);
  glPixelStorei(pack_invert_mesa, GL_TRUE);
  auto* top_left = static_cast<unsigned char*>(segment.memory) + (size_t(put.y0) * size_t(width) + size_t(put.x0)) * 4;
  glReadPixels(put.x0, height - put.y1, put.width(), put.height(), GL_BGRA, GL_UNSIGNED_BYTE, top_left);
  glPixelStorei(pack_invert_mesa, GL_FALSE);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);

  xcb_connection_t* connection = XGetXCBConnection(display_);
  const xcb_void_cookie_t put_request = xcb_shm_put_image(
      connection, xcb_drawable_t(window_), gc_, uint16_t(width), uint16_t(height), uint16_t(put.x0), uint16_t(put.y0),
      uint16_t(put.width()), uint16_t(put.height()), int16_t(put.x0), int16_t(put.y0), depth_,
      XCB_IMAGE_FORMAT_Z_PIXMAP, /*send_event=*/0, segment.id, 0);
  if (put == damage::PixelRect::whole(width, height)) {
    whole_put_sequence_ = put_request.sequence;
    whole_put_size_ = size;
    has_whole_put_ = true;
  }
  segment.fence = xcb_get_input_focus(connection).sequence;
  segment.fence_pending = true;
  xcb_flush(connection);
  return {};
}

bool ShmPresenter::put_whole_after(uint32_t sequence, Size<DevicePixels> size) const {
  // Sequence numbers wrap: the put came later when it lies less than half the range ahead.
  return has_whole_put_ && size == whole_put_size_ && int32_t(whole_put_sequence_ - sequence) > 0;
}

}  // namespace zoda_gl::shm_present
