// The Linux text system: fonts through fontconfig, FreeType and HarfBuzz.
//
// Fonts registered from bytes are found before installed ones. A requested font is resolved once;
// a family with one set of features and fallbacks is loaded once, and every weight and style of it
// is matched against the same faces. Font ids index a list that only grows, so an id stays valid
// for the life of the process. Characters a font lacks are shaped in its fallbacks: the requested
// fallback families, then fontconfig's sorted list for the request. A character shown as emoji
// (by its Unicode default, or asked for with variation selector 16) comes from the first colour
// font that has it, even where a plain font has it too; one shown as text (selector 15) from a
// plain font where one has it. Colour glyphs come from the face's colour bitmaps, scaled to the
// size asked for.
//
// Any thread may call. One reader-writer lock guards the registry (shaping takes it for writing:
// it may register fallback fonts); each face has its own lock around FreeType and HarfBuzz.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <span>

#include "zoda/platform/text_system.h"

namespace zoda_linux::text {

using zoda::FontId;
using zoda::GlyphId;
using zoda::Result;
using zoda::platform::text_system::FontData;
using zoda::platform::text_system::FontMetrics;
using zoda::platform::text_system::GlyphRenderParams;
using zoda::platform::text_system::RasterizedGlyph;
using zoda::platform::text_system::TextRenderingMode;

class LinuxTextSystem final : public zoda::platform::text_system::PlatformTextSystem {
 public:
  // With `font_files`, the installed fonts are those files alone (under the system's rules for
  // generic families): what tests use so that results do not depend on the machine.
  explicit LinuxTextSystem(std::optional<std::vector<std::string>> font_files = std::nullopt);
  ~LinuxTextSystem() override;
  LinuxTextSystem(const LinuxTextSystem&) = delete;
  LinuxTextSystem& operator=(const LinuxTextSystem&) = delete;

  Result<void> add_fonts(std::vector<FontData> fonts) override;
  std::vector<std::string> all_font_names() override;
  Result<FontId> font_id(const zoda::Font& font) override;
  FontMetrics font_metrics(FontId font_id) override;
  std::optional<GlyphId> glyph_for_char(FontId font_id, char32_t ch) override;
  Result<zoda::Bounds<float>> typographic_bounds(FontId font_id, GlyphId glyph_id) override;
  Result<zoda::Size<float>> advance(FontId font_id, GlyphId glyph_id) override;
  Result<zoda::Bounds<zoda::DevicePixels>> glyph_raster_bounds(const GlyphRenderParams& params) override;
  Result<RasterizedGlyph> rasterize_glyph(const GlyphRenderParams& params,
                                          zoda::Bounds<zoda::DevicePixels> bounds) override;
  zoda::text_system::LineLayout layout_line(std::string_view text, zoda::Pixels font_size,
                                            std::span<const zoda::FontRun> runs) override;
  TextRenderingMode recommended_rendering_mode() override { return TextRenderingMode::Grayscale; }
  // Always 0: Linux has no font-smoothing preference to honour.
  uint32_t glyph_dilation_for_color(zoda::Hsla color) override;

  // The PostScript name of a font this system issued.
  std::string postscript_name(FontId font_id);
  // Whether the font draws in its own colours (its glyphs are emoji).
  bool is_color_font(FontId font_id);
  // How many fonts were loaded: ids below it are issued.
  size_t font_count();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The dilation level (0 to 4) for text of this colour: light text gets more. Zero when font
// smoothing is not allowed.
uint32_t dilation_for_color(zoda::Hsla color, bool smoothing_allowed);

// Premultiplied blue, green, red, alpha pixels to straight alpha, in place: each colour byte is
// divided by alpha / 255, truncated and clamped to 255; transparent pixels stay as they are.
void unpremultiply_bgra(std::span<uint8_t> pixels);

}  // namespace zoda_linux::text
