// The platform's text system with its shaping calls counted, for the benchmarks that report how
// many lines reached the platform.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/platform/text_system.h"

namespace kit_text_bench {

namespace pts = zoda::platform::text_system;
using zoda::Pixels;

// Wraps another text system and passes every request straight to it, so fonts, metrics, glyphs and
// layouts are the wrapped system's own. Only line layout does more: it first adds one to a public
// counter. A layout answered before it reaches this object, from a cache for instance, leaves the
// count unchanged.
class CountingTextSystem final : public pts::PlatformTextSystem {
 public:
  // Takes sole ownership of `inner`, which must not be null: every override dereferences it
  // without a check.
  explicit CountingTextSystem(std::unique_ptr<pts::PlatformTextSystem> inner) : inner_(std::move(inner)) {}
  zoda::Result<void> add_fonts(std::vector<pts::FontData> fonts) override { return inner_->add_fonts(std::move(fonts)); }
  std::vector<std::string> all_font_names() override { return inner_->all_font_names(); }
  zoda::Result<zoda::FontId> font_id(const zoda::Font& font) override { return inner_->font_id(font); }
  pts::FontMetrics font_metrics(zoda::FontId id) override { return inner_->font_metrics(id); }
  std::optional<zoda::GlyphId> glyph_for_char(zoda::FontId id, char32_t ch) override {
    return inner_->glyph_for_char(id, ch);
  }
  zoda::Result<zoda::Bounds<float>> typographic_bounds(zoda::FontId id, zoda::GlyphId g) override {
    return inner_->typographic_bounds(id, g);
  }
  zoda::Result<zoda::Size<float>> advance(zoda::FontId id, zoda::GlyphId g) override { return inner_->advance(id, g); }
  bool glyph_uses_foreground(const pts::GlyphRenderParams& p) override { return inner_->glyph_uses_foreground(p); }
  zoda::Result<zoda::Bounds<zoda::DevicePixels>> glyph_raster_bounds(const pts::GlyphRenderParams& p) override {
    return inner_->glyph_raster_bounds(p);
  }
  zoda::Result<pts::RasterizedGlyph> rasterize_glyph(const pts::GlyphRenderParams& p,
                                                     zoda::Bounds<zoda::DevicePixels> b) override {
    return inner_->rasterize_glyph(p, b);
  }
  pts::TextRenderingMode recommended_rendering_mode() override { return inner_->recommended_rendering_mode(); }
  uint32_t glyph_dilation_for_color(zoda::Hsla c) override { return inner_->glyph_dilation_for_color(c); }
  zoda::text_system::LineLayout layout_line(std::string_view text, Pixels size,
                                            std::span<const zoda::FontRun> runs) override {
    // Counts requests, not runs or bytes: a line with three font runs adds 1, and so does an empty
    // one. Counting comes before the forwarded call, so the result has no bearing on it.
    ++calls;
    return inner_->layout_line(text, size, runs);
  }
  // Never reset here, so a reader takes a difference: 5 before a frame and 8 after means 3
  // layouts. The increment is not atomic, so calls must not overlap across threads.
  size_t calls = 0;

 private:
  std::unique_ptr<pts::PlatformTextSystem> inner_;
};

}  // namespace kit_text_bench
