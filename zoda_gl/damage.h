// What a frame changes on the window, so that a frame drawn into storage that keeps its pixels
// (an off-screen frame, a shared-memory segment) is drawn and sent only where it differs.
//
// The window is cut into square tiles. Each frame, every primitive adds a hash of how it draws
// to each tile it may touch, in drawing order: a tile whose sequence of hashes differs from the
// previous frame's is damaged. Primitives inserted or removed anywhere change only the tiles
// they touch. Whatever the tiles cannot tell (a first frame, a new size, a change the caller
// names as the frame's context) damages the whole window.
//
// Used on the UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zoda_gl::damage {

// Whole pixels [x0, x1) x [y0, y1) of the window, rows counted from the top.
struct PixelRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  static PixelRect whole(int32_t width, int32_t height) { return {0, 0, width, height}; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  int32_t width() const { return x1 - x0; }
  int32_t height() const { return y1 - y0; }
  // The smallest rectangle holding both; an empty one adds nothing.
  PixelRect united(const PixelRect& other) const;
  PixelRect intersected(const PixelRect& other) const;
  PixelRect grown(int32_t by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The whole pixels a rectangle of fractional pixels may colour: every pixel it reaches, and one
// more on each side. Bounds that are not finite reach the whole of `limit`.
PixelRect pixels_reached(float x, float y, float width, float height, const PixelRect& limit);

// A hash of `bytes` bytes at `data`, continuing `seed`.
uint64_t hash_bytes(const void* data, size_t bytes, uint64_t seed);

class DamageGrid {
 public:
  static constexpr int32_t tile_size = 32;

  // Starts a frame of `width` x `height` pixels. `context` names everything else the pixels
  // depend on; a frame whose size or context differs from the previous one is damaged whole.
  void begin(int32_t width, int32_t height, uint64_t context);
  // A primitive drawn next, which may colour pixels of `area` only (already within the frame).
  void touch(const PixelRect& area, uint64_t hash);
  // Ends the frame: the damaged area (the tiles that changed, as one rectangle), and the frame
  // becomes the one the next is compared with.
  PixelRect finish();
  // The next frame is damaged whole (the previous one was not drawn as told).
  void forget() { valid_ = false; }

  PixelRect frame() const { return PixelRect::whole(width_, height_); }

 private:
  int32_t width_ = 0, height_ = 0;
  int32_t columns_ = 0, rows_ = 0;
  uint64_t context_ = 0;
  bool valid_ = false;  // the previous frame can be compared with
  bool comparable_ = false;  // this frame can be compared with the previous one
  std::vector<uint64_t> tiles_;
  std::vector<uint64_t> previous_;
};

// The damage of the last few frames, numbered from 1: a buffer that holds frame N needs the
// union of the damage of the frames after it to hold the latest.
class DamageHistory {
 public:
  static constexpr uint64_t kept = 4;

  // Records the latest frame's damage; answers its number.
  uint64_t push(const PixelRect& damage);
  uint64_t latest() const { return latest_; }
  // What a buffer holding frame `held` (0: nothing) must redraw to hold the latest: all of
  // `whole` when it holds nothing or a frame older than those kept.
  PixelRect since(uint64_t held, const PixelRect& whole) const;

 private:
  uint64_t latest_ = 0;
  PixelRect damage_[kept];
};

}  // namespace zoda_gl::damage

namespace zoda_gl {
using damage::DamageGrid;
using damage::DamageHistory;
using damage::PixelRect;
}  // namespace zoda_gl
