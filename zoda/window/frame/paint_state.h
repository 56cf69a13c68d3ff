// What a window keeps for painting beyond the element context stacks and its frames: the
// window's text system and rendering mode, the glyphs painted so far and the colour-emoji tiles.
// Private to the window's own sources.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>

#include "zoda/platform/atlas.h"
#include "zoda/platform/text_system.h"
#include "zoda/scene/scene.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/glyph_cache.h"

namespace zoda::window::detail {

struct PaintState {
  std::unique_ptr<text_system::WindowTextSystem> text_system;
  platform::text_system::TextRenderingMode text_rendering_mode =
      platform::text_system::TextRenderingMode::PlatformDefault;
  // Emoji rasterised with a baked-in text colour: their tiles and raster bounds.
  std::unordered_map<platform::text_system::GlyphRenderParams, std::pair<AtlasTile, Bounds<DevicePixels>>>
      colored_emoji_cache;
  // Valid for `glyph_atlas` at `glyph_atlas_generation` only: emptied when the atlas changes or
  // may have freed a tile.
  GlyphCache glyph_cache;
  const PlatformAtlas* glyph_atlas = nullptr;
  uint64_t glyph_atlas_generation = 0;
  // The painter of the last `paint_glyph`: the next one under the same context paints with it,
  // and with what it remembers of the run.
  std::optional<GlyphPainter> glyph_painter;
};

}  // namespace zoda::window::detail
