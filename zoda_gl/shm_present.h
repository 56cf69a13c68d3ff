// Presenting frames drawn off screen to an X11 window through shared memory (MIT-SHM), for
// software rasterisers: EGL would send every frame through the X socket as one PutImage, while
// here the frame is read back into a segment the server maps and put with a request of a few
// bytes. The memory is handed to the server as a file descriptor (MIT-SHM 1.2), never named by
// a System V id, which a server in another IPC namespace would resolve to another process's
// segment; older servers are left to EGL. One segment serves, written again only once the server
// has finished the put that last read it, so the window never shows a frame half written: frames
// come one refresh apart at the most, long after the server put the last one, so a second segment
// would only double the memory the frames take on both sides.
//
// Used on the UI thread only, with the context current.
#pragma once

#include <cstdint>
#include <memory>

#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda_gl/damage.h"
#include "zoda_gl/surface.h"

struct xcb_connection_t;

namespace zoda_gl::shm_present {

using zoda::DevicePixels;
using zoda::Size;

// Whether the pixels of `depth` and `visual` are 32-bit little-endian BGRX/BGRA, the bytes GL reads
// back on this little-endian machine.
bool pixels_are_bgra(xcb_connection_t* connection, uint8_t depth, uint32_t visual);

// Whether an MIT-SHM `major`.`minor` attaches memory given as a file descriptor.
bool attaches_descriptors(uint16_t major, uint16_t minor);

class ShmPresenter {
 public:
  // A presenter for `window`, or why there is none: the server offers no MIT-SHM of at least 1.2,
  // is not on this machine, or the window's pixels are not 32-bit little-endian BGRX/BGRA.
  static zoda::Result<std::unique_ptr<ShmPresenter>> create(const surface::X11Window& window);
  ~ShmPresenter();
  ShmPresenter(const ShmPresenter&) = delete;
  ShmPresenter& operator=(const ShmPresenter&) = delete;

  // Reads the pixels `region` of the frame of `framebuffer` (`size`, drawn bottom row first; the
  // region's rows count from the top) into the segment and puts them on the window, where
  // the rest of the frame is already shown. A segment is made again when the frame outgrows it or
  // fills less than a quarter of it; a segment that cannot be made or attached is an error, and
  // the presenter should then be given up.
  zoda::Result<void> present(uint32_t framebuffer, Size<DevicePixels> size, const damage::PixelRect& region);
  // Whether a whole frame of `size` was put by a request the server handled after it sent the
  // event numbered `sequence` (on the same connection): what that event reported lost is
  // painted over already.
  bool put_whole_after(uint32_t sequence, Size<DevicePixels> size) const;
  // The X connection is going: the segments are let go of on this side only.
  void abandon();

 private:
  struct Segment {
    uint32_t id = 0;  // the server's name for it, 0 while not attached
    void* memory = nullptr;  // mapped here, and by the server from the descriptor it was sent
    size_t bytes = 0;
    // A request answered after the segment's last put: once its reply is in, the put is done.
    uint32_t fence = 0;
    bool fence_pending = false;
  };

  explicit ShmPresenter(const surface::X11Window& window, uint8_t depth);
  zoda::Result<void> attach(Segment& segment, size_t bytes);
  void wait_for_fence(Segment& segment);
  void release(Segment& segment, bool tell_server);

  _XDisplay* display_ = nullptr;
  uint64_t window_ = 0;
  uint8_t depth_ = 24;
  uint32_t gc_ = 0;
  Segment segment_;
  // The last put of a whole frame, and the frame's size; none before the first.
  uint32_t whole_put_sequence_ = 0;
  Size<DevicePixels> whole_put_size_;
  bool has_whole_put_ = false;
};

}  // namespace zoda_gl::shm_present

namespace zoda_gl {
using shm_present::ShmPresenter;
}
