// A window's frames before its GL renderer is ready: the scene's quads (backgrounds, borders,
// rounded corners cut without smoothing) and its text (monochrome sprites whose coverage the atlas
// still holds) painted in software and put on the window with X11 PutImage. Shadows, paths,
// underlines, images and surfaces are left out: they follow with the first GL frame. Only opaque
// windows whose pixels are 32-bit little-endian xRGB are served.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/platform/atlas_tile.h"

namespace zoda::scene {
class Scene;
}
struct xcb_connection_t;

namespace zoda_linux::quad_frame {

// Pixels as 0x00RRGGBB, rows from the top.
struct Pixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;
};

// Copies into its second argument the coverage of a monochrome tile, one byte a pixel, row by
// row; false when it is not at hand (the sprite is then left out).
using CoverageSource = zoda::FnRef<bool(const zoda::AtlasTile&, std::vector<uint8_t>&)>;

// The scene's quads and, with `coverage`, its untransformed monochrome sprites, in drawing order
// and blended as the GL renderer blends them, over opaque black (what the GL renderer clears an
// opaque frame to), at `width` x `height` device pixels. The scene is finished.
void paint_frame(const zoda::scene::Scene& scene, Pixels& into, int32_t width, int32_t height,
                 const CoverageSource* coverage = nullptr);

// A rectangle of pixels.
struct Area {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Area&) const = default;
};

// The smallest rectangle holding every pixel of `next` that differs from `shown`; none when
// nothing differs. Pixels of another size differ everywhere.
std::optional<Area> changed_area(const Pixels& shown, const Pixels& next);

class QuadPresenter {
 public:
  // A presenter for `window` (made with `visual_id`), which the server fills with `background`
  // (0xRRGGBB) where nothing was put; or why there is none.
  static zoda::Result<std::unique_ptr<QuadPresenter>> create(xcb_connection_t* connection, uint32_t window,
                                                             uint32_t visual_id, uint32_t background);
  ~QuadPresenter();
  QuadPresenter(const QuadPresenter&) = delete;
  QuadPresenter& operator=(const QuadPresenter&) = delete;

  // Paints the scene's quads and the sprites `coverage` has the pixels of, and puts on the
  // window what differs from what it shows.
  void present(const zoda::scene::Scene& scene, int32_t width, int32_t height, const CoverageSource* coverage = nullptr);
  // The window's pixels were lost: the next frame is put whole.
  void contents_lost();

 private:
  QuadPresenter(xcb_connection_t* connection, uint32_t window, uint32_t gc, uint8_t depth, uint32_t background);

  xcb_connection_t* connection_;
  uint32_t window_;
  uint32_t gc_;
  uint8_t depth_;
  uint32_t background_;
  // What the window shows: until the first frame only its background (none: unknown, and the next
  // frame is put whole).
  enum class Shown : uint8_t { Background, Pixels, Unknown };
  Shown shown_state_ = Shown::Background;
  Pixels shown_;
  Pixels pixels_;
  std::vector<uint32_t> band_;  // the rows of a changed area, for one request
};

}  // namespace zoda_linux::quad_frame
