/*
 * Shapes, measures and rasterizes text by arithmetic on code points, so results are the same on
 * each run and need no font files. A family name registered at construction or through `add_fonts`
 * is turned into an id by `font_id`. Glyph ids are the code points themselves, which lets
 * advances, raster bounds and line layout all work out widths through `advance_units`. One mutex
 * guards the names, the ids and the record of the last line laid out.
 */
#include "zoda_test/text_system.h"

#include <algorithm>
#include <cmath>

#include "zoda/base/utf8.h"

namespace zoda_test::text_system {

namespace {
constexpr std::string_view kBlobPrefix = "zoda-test-font:";
constexpr float kUnitsPerEm = 1000;

// Inclusive Unicode ranges of East Asian wide characters. The full-width forms stop at U+FF60, so
// half-width katakana from U+FF61 on keep the half-em advance.
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}
}  // namespace

std::vector<uint8_t> font_blob(std::string_view family) {
  std::string text = std::string(kBlobPrefix) + std::string(family);
  return std::vector<uint8_t>(text.begin(), text.end());
}

TestTextSystem::TestTextSystem(std::vector<std::string> families) : names_(std::move(families)) {}

// All or nothing: each blob is checked before the names are touched, so one bad blob leaves the
// family list as it was. A prefix with no family after it is refused too.
Result<void> TestTextSystem::add_fonts(std::vector<FontData> fonts) {
  std::vector<std::string> added;
  for (const FontData& font : fonts) {
    std::string bytes(font.bytes().begin(), font.bytes().end());
    if (!bytes.starts_with(kBlobPrefix) || bytes.size() == kBlobPrefix.size())
      return zoda::err(zoda::Errc::font, "unrecognised font data");
    added.push_back(bytes.substr(kBlobPrefix.size()));
  }
  std::lock_guard lock(mutex_);
  names_.insert(names_.end(), added.begin(), added.end());
  return {};
}

std::vector<std::string> TestTextSystem::all_font_names() {
  std::lock_guard lock(mutex_);
  return names_;
}

Result<FontId> TestTextSystem::font_id(const Font& font) {
  ++font_id_calls;
  std::lock_guard lock(mutex_);
  std::string family = font.family.str();
  if (std::find(names_.begin(), names_.end(), family) == names_.end())
    return zoda::err(zoda::Errc::font, "could not find font family '" + family + "'");
  // Family, weight and style alone decide the id; fonts that differ in anything else share one.
  auto key = std::tuple(family, font.weight.value, static_cast<uint8_t>(font.style));
  auto it = ids_.find(key);
  if (it != ids_.end()) return it->second;
  // The id is the index its family is about to take in `families_by_id_`, so the push must follow.
  // A regular font asked for first gets 0, its bold 1, and the regular again 0.
  FontId id{families_by_id_.size()};
  families_by_id_.push_back(family);
  ids_.emplace(key, id);
  return id;
}

// In units of 1000 per em. Ascent and descent span exactly one em, the same 0.8 and 0.2 split that
// `layout_line` applies to the font size.
FontMetrics TestTextSystem::font_metrics(FontId) {
  ++font_metrics_calls;
  FontMetrics m;
  m.units_per_em = static_cast<uint32_t>(kUnitsPerEm);
  m.ascent = 800;
  m.descent = -200;
  m.line_gap = 0;
  m.underline_position = -100;
  m.underline_thickness = 50;
  m.cap_height = 700;
  m.x_height = 500;
  m.bounding_box = zoda::Bounds<float>{{0, -200}, {1000, 1000}};
  return m;
}

// Private use characters (U+E000 to U+F8FF) have no glyph, which gives callers a missing-glyph
// case.
std::optional<GlyphId> TestTextSystem::glyph_for_char(FontId, char32_t ch) {
  if (ch >= 0xE000 && ch <= 0xF8FF) return std::nullopt;
  return GlyphId{static_cast<uint32_t>(ch)};
}

// Control characters and combining marks take no room, wide characters and emoji a full em, the
// rest half. `layout_line` calls this directly, so laying out a line leaves `advance_calls`
// unchanged.
float TestTextSystem::advance_units(char32_t ch) {
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0x300 && ch <= 0x36F)) return 0;
  if (is_wide(ch) || is_emoji(ch)) return kUnitsPerEm;
  return kUnitsPerEm / 2;
}

Result<zoda::Size<float>> TestTextSystem::advance(FontId, GlyphId glyph) {
  ++advance_calls;
  return zoda::Size<float>{advance_units(glyph.value), 0};
}

Result<zoda::Bounds<float>> TestTextSystem::typographic_bounds(FontId, GlyphId glyph) {
  return zoda::Bounds<float>{{0, -200}, {advance_units(glyph.value), 1000}};
}

Result<RasterizedGlyph> TestTextSystem::rasterize_glyph(const GlyphRenderParams& params,
                                                        zoda::Bounds<zoda::DevicePixels> bounds) {
  ++rasterize_calls;
  if (params.glyph_id.value == kUnrasterizableGlyph) return zoda::err(zoda::Errc::font, "glyph cannot be drawn");
  // The empty bounds that `glyph_raster_bounds` gives for a space or tab end here as an error. The
  // check also keeps negative sizes out of the `size_t` product below.
  if (bounds.size.width.value <= 0 || bounds.size.height.value <= 0)
    return zoda::err(zoda::Errc::font, "glyph bounds are empty");
  RasterizedGlyph glyph;
  // A subpixel shift spills into one more pixel on its axis: 3 by 4 bounds shifted in x give 4 by
  // 4, so 16 bytes, or 64 for an emoji.
  glyph.size = {{bounds.size.width.value + (params.subpixel_variant_x != 0 ? 1 : 0)},
                {bounds.size.height.value + (params.subpixel_variant_y != 0 ? 1 : 0)}};
  size_t pixels = size_t(glyph.size.width.value) * size_t(glyph.size.height.value);
  if (params.is_emoji) {
    glyph.bytes.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
      glyph.bytes[i * 4] = 0xFF;
      glyph.bytes[i * 4 + 3] = 0xFF;
    }
  } else {
    glyph.bytes.assign(pixels, 0xFF);
  }
  return glyph;
}

Result<zoda::Bounds<zoda::DevicePixels>> TestTextSystem::glyph_raster_bounds(const GlyphRenderParams& params) {
  ++raster_bounds_calls;
  // White space has nothing to draw.
  if (params.glyph_id.value == ' ' || params.glyph_id.value == '\t') return zoda::Bounds<zoda::DevicePixels>{};
  float scaled = params.font_size * params.scale_factor;
  auto px = [](float v) { return zoda::DevicePixels{static_cast<int32_t>(std::ceil(v))}; };
  // The origin is relative to the baseline, with a one-pixel margin on each side. For 'a' at size
  // 16 and scale 2, the origin is (-1, -27) and the size 18 by 34.
  return zoda::Bounds<zoda::DevicePixels>{{{-1}, {-px(scaled * 0.8f).value - 1}},
                                          {{px(scaled * advance_units(params.glyph_id.value) / kUnitsPerEm).value + 2},
                                           {px(scaled).value + 2}}};
}

LineLayout TestTextSystem::layout_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs) {
  ++layout_line_calls;
  {
    std::lock_guard lock(mutex_);
    last_runs_.assign(runs.begin(), runs.end());
    last_text_ = std::string(text);
  }
  LineLayout layout;
  layout.font_size = font_size;
  layout.ascent = Pixels(font_size.value * 0.8f);
  layout.descent = Pixels(font_size.value * 0.2f);
  layout.len = text.size();
  float x = 0;
  size_t ix = 0;
  // Runs are clamped to the text; text past the runs is shaped in the last run's font.
  for (size_t r = 0; r < runs.size() || (ix < text.size() && !runs.empty()); ++r) {
    FontId font = runs[std::min(r, runs.size() - 1)].font_id;
    size_t end = r < runs.size() ? std::min(text.size(), ix + runs[r].len) : text.size();
    // Neighbouring runs in the same font are merged into one shaped run.
    if (layout.runs.empty() || layout.runs.back().font_id != font) layout.runs.push_back({font, {}});
    while (ix < end) {
      zoda::utf8::Decoded d = zoda::utf8::decode(text, ix);
      const float advance = advance_units(d.ch) / kUnitsPerEm * font_size.value;
      // The index stored with the glyph is a byte offset into the text, not a character count.
      layout.runs.back().glyphs.push_back(
          {GlyphId{static_cast<uint32_t>(d.ch)}, {Pixels(x), Pixels(0)}, ix, is_emoji(d.ch), false, Pixels(advance)});
      x += advance;
      ix += d.len;
    }
    if (r >= runs.size()) break;
  }
  // Zero-length runs, and runs past the end of the text, leave entries without glyphs.
  std::erase_if(layout.runs, [](const auto& run) { return run.glyphs.empty(); });
  layout.width = Pixels(x);
  return layout;
}

std::vector<FontRun> TestTextSystem::last_runs() const {
  std::lock_guard lock(mutex_);
  return last_runs_;
}

std::string TestTextSystem::last_text() const {
  std::lock_guard lock(mutex_);
  return last_text_;
}

}  // namespace zoda_test::text_system
