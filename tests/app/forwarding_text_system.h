// The headless test text system behind a class a test can extend: every operation goes to it
// unless the test overrides that one, to see what is laid out or to change what fonts hold.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zoda_test/text_system.h"

namespace mirvo_test {

// Holds the test system instead of deriving from it, so an override sees only calls made through
// this object. Calls inner_ makes to its own methods do not come back here. An override can still
// reach the default by calling the base method, as inner_ is private.
class ForwardingTextSystem : public zoda::platform::text_system::PlatformTextSystem {
 public:
  using FontData = zoda::platform::text_system::FontData;
  using FontMetrics = zoda::platform::text_system::FontMetrics;
  using GlyphRenderParams = zoda::platform::text_system::GlyphRenderParams;
  using RasterizedGlyph = zoda::platform::text_system::RasterizedGlyph;
  using TextRenderingMode = zoda::platform::text_system::TextRenderingMode;

  explicit ForwardingTextSystem(std::vector<std::string> families) : inner_(std::move(families)) {}

  zoda::Result<void> add_fonts(std::vector<FontData> fonts) override { return inner_.add_fonts(std::move(fonts)); }
  std::vector<std::string> all_font_names() override { return inner_.all_font_names(); }
  // The ids come from inner_ and go back into it unchanged, so an override that makes up its own
  // ids must also handle them in the methods that take one.
  zoda::Result<zoda::FontId> font_id(const zoda::text_system::Font& font) override { return inner_.font_id(font); }
  FontMetrics font_metrics(zoda::FontId id) override { return inner_.font_metrics(id); }
  // Returning nullopt from an override makes a font seem to lack a character, but only to callers
  // of this method; layout_line still goes straight to inner_.
  std::optional<zoda::GlyphId> glyph_for_char(zoda::FontId id, char32_t c) override {
    return inner_.glyph_for_char(id, c);
  }
  zoda::Result<zoda::Bounds<float>> typographic_bounds(zoda::FontId id, zoda::GlyphId glyph) override {
    return inner_.typographic_bounds(id, glyph);
  }
  zoda::Result<zoda::Size<float>> advance(zoda::FontId id, zoda::GlyphId glyph) override {
    return inner_.advance(id, glyph);
  }
  bool glyph_uses_foreground(const GlyphRenderParams& p) override { return inner_.glyph_uses_foreground(p); }
  zoda::Result<zoda::Bounds<zoda::DevicePixels>> glyph_raster_bounds(const GlyphRenderParams& p) override {
    return inner_.glyph_raster_bounds(p);
  }
  zoda::Result<RasterizedGlyph> rasterize_glyph(const GlyphRenderParams& p,
                                                zoda::Bounds<zoda::DevicePixels> b) override {
    return inner_.rasterize_glyph(p, b);
  }
  TextRenderingMode recommended_rendering_mode() override { return inner_.recommended_rendering_mode(); }
  uint32_t glyph_dilation_for_color(zoda::Hsla c) override { return inner_.glyph_dilation_for_color(c); }
  // The text and runs are views that own nothing, so an override that records them for later must
  // copy their contents.
  zoda::text_system::LineLayout layout_line(std::string_view text, zoda::Pixels size,
                                            std::span<const zoda::text_system::FontRun> runs) override {
    return inner_.layout_line(text, size, runs);
  }

 private:
  zoda_test::text_system::TestTextSystem inner_;
};

}  // namespace mirvo_test
