// The text system of headless tests: deterministic, without any font file.
//
// - Families are names this system was given (at construction, or by `add_fonts` from descriptor
//   blobs "zoda-test-font:<family>"); any other family fails to resolve. Each (family, weight,
//   style) gets its own id, in the order first asked for.
// - Every font has 1000 units per em, ascent 800, descent -200, cap height 700.
// - A glyph's id is its code point. Advances by character class: half an em for most characters,
//   a whole em for CJK ideographs, kana, Hangul, full-width forms and emoji (U+1F300 to U+1FAFF, drawn as emoji), nothing for combining marks and control
//   characters. The private-use area U+E000 to U+F8FF has no glyphs.
// - It counts what it was asked, so tests can check what the caches spared it.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "zoda/platform/text_system.h"

namespace zoda_test::text_system {

using zoda::FontId;
using zoda::GlyphId;
using zoda::Pixels;
using zoda::Result;
using zoda::text_system::Font;
using zoda::text_system::FontRun;
using zoda::text_system::LineLayout;
using namespace zoda::platform::text_system;

// The font data `add_fonts` accepts for a family.
std::vector<uint8_t> font_blob(std::string_view family);

class TestTextSystem final : public PlatformTextSystem {
 public:
  explicit TestTextSystem(std::vector<std::string> families = {".SystemUIFont", ".VavMono", ".VavSans"});

  Result<void> add_fonts(std::vector<FontData> fonts) override;
  std::vector<std::string> all_font_names() override;
  Result<FontId> font_id(const Font& font) override;
  FontMetrics font_metrics(FontId font_id) override;
  std::optional<GlyphId> glyph_for_char(FontId font_id, char32_t ch) override;
  Result<zoda::Bounds<float>> typographic_bounds(FontId font_id, GlyphId glyph_id) override;
  Result<zoda::Size<float>> advance(FontId font_id, GlyphId glyph_id) override;
  bool glyph_uses_foreground(const GlyphRenderParams& params) override { return params.is_emoji != 0; }
  // Empty for white space.
  Result<zoda::Bounds<zoda::DevicePixels>> glyph_raster_bounds(const GlyphRenderParams& params) override;
  // Fills the glyph's advance box (emoji: opaque blue); a shift adds a row or column as on every
  // platform; `kUnrasterizableGlyph` fails.
  Result<RasterizedGlyph> rasterize_glyph(const GlyphRenderParams& params,
                                          zoda::Bounds<zoda::DevicePixels> bounds) override;
  TextRenderingMode recommended_rendering_mode() override { return recommended_mode; }
  uint32_t glyph_dilation_for_color(zoda::Hsla) override { return 0; }
  static constexpr uint32_t kUnrasterizableGlyph = 0xE000;
  // What `recommended_rendering_mode` answers.
  std::atomic<TextRenderingMode> recommended_mode{TextRenderingMode::Grayscale};
  LineLayout layout_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs) override;

  // The advance of a character in font units (per 1000 em).
  static float advance_units(char32_t ch);
  static bool is_emoji(char32_t ch) { return ch >= 0x1F300 && ch <= 0x1FAFF; }

  std::atomic<int> font_id_calls{0};
  std::atomic<int> font_metrics_calls{0};
  std::atomic<int> advance_calls{0};
  std::atomic<int> layout_line_calls{0};
  std::atomic<int> raster_bounds_calls{0};
  std::atomic<int> rasterize_calls{0};
  // The runs of the last `layout_line`.
  std::vector<FontRun> last_runs() const;
  std::string last_text() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;  // as listed, duplicates kept
  std::map<std::tuple<std::string, float, uint8_t>, FontId> ids_;
  std::vector<std::string> families_by_id_;
  std::vector<FontRun> last_runs_;
  std::string last_text_;
};

}  // namespace zoda_test::text_system
