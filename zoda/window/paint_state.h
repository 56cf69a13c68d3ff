// What a window keeps for painting: the scene of the frame being built, the painting context
// (content masks, element opacity, rem size), the text system and the colour-emoji tiles.
// Private to the window's own sources.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zoda/platform/atlas.h"
#include "zoda/platform/text_system.h"
#include "zoda/scene.h"
#include "zoda/text_system.h"

namespace zoda::window::detail {

struct PaintState {
  scene::Scene next_scene;
  // Each entry is already intersected with the one below it.
  std::vector<scene::ContentMask<Pixels>> content_mask_stack;
  float element_opacity = 1.0f;
  Pixels rem_size = px(16);
  std::unique_ptr<text_system::WindowTextSystem> text_system;
  platform::text_system::TextRenderingMode text_rendering_mode =
      platform::text_system::TextRenderingMode::PlatformDefault;
  // Emoji rasterised with a baked-in text colour: their tiles and raster bounds.
  std::unordered_map<platform::text_system::GlyphRenderParams, std::pair<AtlasTile, Bounds<DevicePixels>>>
      colored_emoji_cache;
};

}  // namespace zoda::window::detail
