// The headless text system with what terminal painting needs to be seen: the terminal family
// "JetBrains Mono" and a "Symbols Nerd Font" that holds the private-use icons the other fonts
// lack, each drawn in a box of its own (font units, y up), and characters the terminal font can
// be told to lack.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "zoda_test/text_system.h"

namespace grid_test {

using zoda_test::text_system::TestTextSystem;
namespace pts = zoda::platform::text_system;

class GridTextSystem final : public pts::PlatformTextSystem {
 public:
  GridTextSystem()
      : inner_(std::vector<std::string>{".SystemUIFont", ".VavMono", ".VavSans", "JetBrains Mono", "Fira Code",
                                        "Symbols Nerd Font"}) {}

  // The symbols font draws `c` in this box (xMin, yMin, xMax, yMax).
  void add_icon(char32_t c, float x_min, float y_min, float x_max, float y_max) {
    std::lock_guard lock(mutex_);
    icons_[c] = zoda::Bounds<float>{{x_min, y_min}, {x_max - x_min, y_max - y_min}};
  }
  // No font but the symbols font has a glyph for `c`.
  void lack(char32_t c) {
    std::lock_guard lock(mutex_);
    lacking_.insert(c);
  }

  zoda::Result<void> add_fonts(std::vector<pts::FontData> fonts) override { return inner_.add_fonts(std::move(fonts)); }
  std::vector<std::string> all_font_names() override { return inner_.all_font_names(); }
  zoda::Result<zoda::FontId> font_id(const zoda::text_system::Font& font) override {
    zoda::Result<zoda::FontId> id = inner_.font_id(font);
    if (id && font.family.str() == "Symbols Nerd Font") {
      std::lock_guard lock(mutex_);
      symbols_.insert(id->value);
    }
    return id;
  }
  pts::FontMetrics font_metrics(zoda::FontId id) override { return inner_.font_metrics(id); }
  std::optional<zoda::GlyphId> glyph_for_char(zoda::FontId id, char32_t c) override {
    std::lock_guard lock(mutex_);
    if (symbols_.contains(id.value)) return icons_.contains(c) ? std::optional(zoda::GlyphId{uint32_t(c)}) : std::nullopt;
    if (lacking_.contains(c)) return std::nullopt;
    return inner_.glyph_for_char(id, c);
  }
  zoda::Result<zoda::Bounds<float>> typographic_bounds(zoda::FontId id, zoda::GlyphId glyph) override {
    {
      std::lock_guard lock(mutex_);
      if (symbols_.contains(id.value) && icons_.contains(glyph.value)) return icons_.at(glyph.value);
    }
    return inner_.typographic_bounds(id, glyph);
  }
  zoda::Result<zoda::Size<float>> advance(zoda::FontId id, zoda::GlyphId glyph) override { return inner_.advance(id, glyph); }
  bool glyph_uses_foreground(const pts::GlyphRenderParams& p) override { return inner_.glyph_uses_foreground(p); }
  zoda::Result<zoda::Bounds<zoda::DevicePixels>> glyph_raster_bounds(const pts::GlyphRenderParams& p) override {
    return inner_.glyph_raster_bounds(p);
  }
  zoda::Result<pts::RasterizedGlyph> rasterize_glyph(const pts::GlyphRenderParams& p,
                                                     zoda::Bounds<zoda::DevicePixels> b) override {
    return inner_.rasterize_glyph(p, b);
  }
  pts::TextRenderingMode recommended_rendering_mode() override { return inner_.recommended_rendering_mode(); }
  uint32_t glyph_dilation_for_color(zoda::Hsla c) override { return inner_.glyph_dilation_for_color(c); }
  zoda::text_system::LineLayout layout_line(std::string_view text, zoda::Pixels size,
                                            std::span<const zoda::text_system::FontRun> runs) override {
    return inner_.layout_line(text, size, runs);
  }

 private:
  TestTextSystem inner_;
  std::mutex mutex_;
  std::map<char32_t, zoda::Bounds<float>> icons_;
  std::set<char32_t> lacking_;
  std::set<size_t> symbols_;
};

}  // namespace grid_test
