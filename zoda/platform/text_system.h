// The platform's text system: font lookup, metrics, glyphs and line shaping. Shared and used
// from any thread. Implementations: the FreeType/HarfBuzz/fontconfig one of zoda_linux and the
// deterministic headless one of zoda_test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/base/color.h"
#include "zoda/base/error.h"
#include "zoda/base/geometry.h"
#include "zoda/text_system/font.h"
#include "zoda/text_system/line_layout.h"

namespace zoda::platform::text_system {

using zoda::text_system::Font;
using zoda::text_system::FontId;
using zoda::text_system::FontRun;
using zoda::text_system::GlyphId;
using zoda::text_system::LineLayout;

// The contents of one font file: static bytes (embedded fonts) or an owned buffer.
class FontData {
 public:
  static FontData from_static(std::span<const uint8_t> bytes) {
    FontData d;
    d.static_ = bytes;
    return d;
  }
  static FontData owned(std::vector<uint8_t> bytes) {
    FontData d;
    d.owned_ = std::move(bytes);
    d.static_ = d.owned_;
    return d;
  }
  FontData(FontData&& other) noexcept
      : owned_(std::move(other.owned_)), static_(owned_.empty() ? other.static_ : std::span<const uint8_t>(owned_)) {}
  FontData& operator=(FontData&&) = delete;
  std::span<const uint8_t> bytes() const { return static_; }

 private:
  FontData() = default;
  std::vector<uint8_t> owned_;
  std::span<const uint8_t> static_;
};

// Metrics of one font in font units.
struct FontMetrics {
  uint32_t units_per_em = 1000;
  float ascent = 0;
  float descent = 0;  // negative below the baseline
  float line_gap = 0;
  float underline_position = 0;
  float underline_thickness = 0;
  float cap_height = 0;
  float x_height = 0;
  Bounds<float> bounding_box;
};

// How glyph coverage is rasterised. The application's setting; `PlatformDefault` leaves the
// choice to the text system's recommendation.
enum class TextRenderingMode : uint8_t { PlatformDefault = 0, Subpixel = 1, Grayscale = 2 };

// One glyph rasterisation as the window's glyph painting asks for it.
struct GlyphRenderParams {
  FontId font_id;
  GlyphId glyph_id;
  float font_size = 0;
  float scale_factor = 1;
  // The colour baked into the raster, bytes red, green, blue, alpha: opaque black for glyphs
  // that do not take the text colour, so one tile serves every colour.
  std::array<uint8_t, 4> color{0, 0, 0, 255};
  uint32_t dilation = 0;
  uint8_t subpixel_variant_x = 0;
  uint8_t subpixel_variant_y = 0;
  uint8_t is_emoji = 0;
  uint8_t subpixel_rendering = 0;
  uint8_t rendering_mode = 0;
  friend bool operator==(const GlyphRenderParams&, const GlyphRenderParams&) = default;
};

// A glyph's pixels: rows top to bottom without gaps; one coverage byte per pixel, or blue, green,
// red and straight alpha for glyphs drawn in their own colours.
struct RasterizedGlyph {
  Size<DevicePixels> size;
  std::vector<uint8_t> bytes;
};

class PlatformTextSystem {
 public:
  virtual ~PlatformTextSystem() = default;

  virtual Result<void> add_fonts(std::vector<FontData> fonts) = 0;
  // The family of every face, then the families of added fonts; unsorted, with duplicates.
  virtual std::vector<std::string> all_font_names() = 0;
  virtual Result<FontId> font_id(const Font& font) = 0;
  // For every id this platform issued.
  virtual FontMetrics font_metrics(FontId font_id) = 0;
  virtual std::optional<GlyphId> glyph_for_char(FontId font_id, char32_t ch) = 0;
  // The glyph's box and advance in font units.
  virtual Result<Bounds<float>> typographic_bounds(FontId font_id, GlyphId glyph_id) = 0;
  virtual Result<Size<float>> advance(FontId font_id, GlyphId glyph_id) = 0;
  // Glyphs drawn in their own colours (emoji) need no foreground colour to be cached apart.
  virtual bool glyph_uses_foreground(const GlyphRenderParams&) { return false; }
  // Raster bounds for the size and scale, one device pixel larger on every side.
  virtual Result<Bounds<DevicePixels>> glyph_raster_bounds(const GlyphRenderParams& params) = 0;
  // The glyph drawn into `bounds` (as `glyph_raster_bounds` gave them), one pixel wider (taller)
  // when a horizontal (vertical) subpixel variant shifts it.
  virtual Result<RasterizedGlyph> rasterize_glyph(const GlyphRenderParams& params, Bounds<DevicePixels> bounds) = 0;
  virtual TextRenderingMode recommended_rendering_mode() = 0;
  // How much glyphs of this colour are thickened (0 to 4) to make up for light text on dark.
  virtual uint32_t glyph_dilation_for_color(Hsla color) = 0;
  // Shapes the text with runs covering it; never fails.
  virtual LineLayout layout_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs) = 0;
};

}  // namespace zoda::platform::text_system

template <>
struct std::hash<zoda::platform::text_system::GlyphRenderParams> {
  size_t operator()(const zoda::platform::text_system::GlyphRenderParams& p) const;
};

namespace zoda {
using platform::text_system::PlatformTextSystem;
}
