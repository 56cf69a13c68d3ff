// The glyphs a window has painted: each one's raster bounds and atlas tile by its raster
// parameters. Painting looks up every glyph it draws, so the table is built for that lookup: open
// addressing over a power-of-two number of slots (a mask picks the slot, no division), a hash of
// a few multiplies, and a tag per slot so that a probe compares whole keys only on a likely hit.
// Private to the window's own sources.
#pragma once

#include <cstdint>
#include <vector>

#include "zoda/base/geometry.h"
#include "zoda/platform/atlas_tile.h"
#include "zoda/platform/text_system.h"

namespace zoda::window::detail {

// A glyph's raster bounds and, when it has pixels, its atlas tile: what painting it again needs
// without asking the shared text system and atlas (each a hash lookup under a lock).
struct PaintedGlyph {
  Bounds<DevicePixels> raster_bounds;
  AtlasTile tile;
};

class GlyphCache {
 public:
  using Key = platform::text_system::GlyphRenderParams;

  // A key's hash in two steps: what the glyphs of a run share (font, size, scale, colour and
  // rendering), then the glyph and its phase, so painting a run hashes little per glyph.
  static uint64_t shared_hash(const Key& key);
  static uint64_t hash(uint64_t shared, const Key& key);

  // The glyph painted under `key`, or null; `hash` is the key's.
  const PaintedGlyph* find(const Key& key, uint64_t hash) const;
  // Remembers a glyph whose key `find` did not know; the answer lives until the next insert.
  const PaintedGlyph& insert(const Key& key, uint64_t hash, const PaintedGlyph& glyph);
  void clear();
  size_t size() const { return count_; }

 private:
  struct Slot {
    Key key;
    PaintedGlyph glyph;
  };
  // 0 marks an empty slot; a used one holds bits of its key's hash other than the slot bits.
  std::vector<uint32_t> tags_;
  std::vector<Slot> slots_;
  size_t count_ = 0;

  void grow();
};

}  // namespace zoda::window::detail
