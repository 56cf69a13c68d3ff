// Glyph raster bounds and rasterising: outlines through FreeType's grayscale rasteriser into a
// coverage mask, colour bitmaps (emoji) scaled from the face's strike by area averaging, and the
// strikes of pixel fonts expanded into coverage masks with their pixels repeated whole.
#include <ft2build.h>
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "zoda_linux/text/text_system.h"
#include "zoda_linux/text/text_system_internal.h"

namespace zoda_linux::text {

namespace {

using zoda::DevicePixels;
using zoda::Errc;
using zoda::err;

constexpr float kMaxPixelsPerEm = 16384;
constexpr int32_t kMaxGlyphSide = 4 * int32_t(kMaxPixelsPerEm);

int strike_pixels(const FT_Bitmap_Size& size) { return int((size.y_ppem + 32) >> 6); }

// Floor division, for pixel positions left of or above the origin.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The glyph loaded into the face's slot at `ppem` device pixels per em: an outline, for colour
// fonts the strike's premultiplied BGRA bitmap, for pixel fonts the chosen strike's bitmap.
// Face lock held.
Result<FT_GlyphSlot> load_glyph(Face& face, const GlyphRenderParams& params) {
  float ppem = params.font_size * params.scale_factor;
  if (!(ppem > 0 && ppem < kMaxPixelsPerEm)) return err(Errc::font, "glyph size out of range");
  FT_Error error = 0;
  if (face.bitmap) {
    error = FT_Select_Size(face.ft, choose_strike(face.ft, ppem).index);
    if (error == 0) error = FT_Load_Glyph(face.ft, params.glyph_id.value, FT_LOAD_DEFAULT);
    if (error == 0 && face.ft->glyph->format != FT_GLYPH_FORMAT_BITMAP)
      return err(Errc::font, "glyph has no bitmap");
  } else if (face.color) {
    error = FT_Load_Glyph(face.ft, params.glyph_id.value, FT_LOAD_COLOR);
    if (error == 0 && face.ft->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA)
      return err(Errc::font, "colour glyph has no colour bitmap");
  } else {
    error = FT_Set_Char_Size(face.ft, 0, FT_F26Dot6(std::lround(ppem * 64)), 72, 72);
    if (error == 0) error = FT_Load_Glyph(face.ft, params.glyph_id.value, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    if (error == 0 && face.ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      return err(Errc::font, "glyph has no outline");
  }
  if (error != 0) {
    const char* text = FT_Error_String(error);
    return err(Errc::font, std::string("glyph could not be loaded: ") + (text ? text : std::to_string(error)));
  }
  return face.ft->glyph;
}

// The device-pixel box the glyph's ink covers (y down, the baseline at 0), not yet widened.
zoda::Bounds<DevicePixels> ink_box(Face& face, FT_GlyphSlot slot, float ppem) {
  double x0, y0, x1, y1;
  if (face.bitmap) {
    int k = choose_strike(face.ft, ppem).scale;
    int left = slot->bitmap_left * k, top = -slot->bitmap_top * k;
    return {{{left}, {top}}, {{int(slot->bitmap.width) * k}, {int(slot->bitmap.rows) * k}}};
  }
  if (face.color) {
    double s = double(ppem) / face.strike_ppem;
    x0 = slot->bitmap_left * s;
    y0 = -slot->bitmap_top * s;
    x1 = x0 + slot->bitmap.width * s;
    y1 = y0 + slot->bitmap.rows * s;
  } else {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    x0 = box.xMin / 64.0;
    y0 = -box.yMax / 64.0;
    x1 = box.xMax / 64.0;
    y1 = -box.yMin / 64.0;
  }
  int left = int(std::floor(x0)), top = int(std::floor(y0));
  return {{{left}, {top}}, {{int(std::ceil(x1)) - left}, {int(std::ceil(y1)) - top}}};
}

// The strike's premultiplied pixels averaged over each target pixel's footprint. `shift_x` moves
// the glyph right and `shift_y` up, in device pixels.
void scale_color_bitmap(const FT_Bitmap& source, int source_left, int source_top, double scale,
                        zoda::Bounds<DevicePixels> target, float shift_x, float shift_y, std::span<uint8_t> out) {
  int width = target.size.width.value, height = target.size.height.value;
  double step = 1.0 / scale;  // a target pixel's side in source pixels
  for (int ty = 0; ty < height; ++ty) {
    double sy0 = (target.origin.y.value + ty + shift_y) * step + source_top;
    for (int tx = 0; tx < width; ++tx) {
      double sx0 = (target.origin.x.value + tx - shift_x) * step - source_left;
      double sum[4] = {0, 0, 0, 0};
      for (int y = std::max(0, int(std::floor(sy0))); y < std::min(int(source.rows), int(std::ceil(sy0 + step))); ++y) {
        double wy = std::min(y + 1.0, sy0 + step) - std::max(double(y), sy0);
        const unsigned char* row = source.buffer + ptrdiff_t(y) * source.pitch;
        for (int x = std::max(0, int(std::floor(sx0))); x < std::min(int(source.width), int(std::ceil(sx0 + step)));
             ++x) {
          double w = wy * (std::min(x + 1.0, sx0 + step) - std::max(double(x), sx0));
          for (int c = 0; c < 4; ++c) sum[c] += w * row[x * 4 + c];
        }
      }
      uint8_t* pixel = &out[(size_t(ty) * size_t(width) + size_t(tx)) * 4];
      for (int c = 0; c < 4; ++c) pixel[c] = uint8_t(std::clamp(std::lround(sum[c] * scale * scale), 0L, 255L));
    }
  }
}

// The strike's pixels as coverage (any bit depth to 0..255), each repeated `scale` times across
// and down, into `out` whose top-left pixel is `target`'s origin (y down, the baseline at 0).
Result<void> expand_strike_bitmap(FT_Library library, FT_GlyphSlot slot, int scale, zoda::Bounds<DevicePixels> target,
                                  std::span<uint8_t> out) {
  FT_Bitmap gray;
  FT_Bitmap_Init(&gray);
  if (FT_Bitmap_Convert(library, &slot->bitmap, &gray, 1) != 0) {
    FT_Bitmap_Done(library, &gray);
    return err(Errc::font, "glyph bitmap could not be read");
  }
  int levels = std::max(2, int(gray.num_grays));
  int width = target.size.width.value, height = target.size.height.value;
  for (int ty = 0; ty < height; ++ty) {
    int row = floor_div(target.origin.y.value + ty + slot->bitmap_top * scale, scale);
    if (row < 0 || row >= int(gray.rows)) continue;
    const unsigned char* source = gray.buffer + ptrdiff_t(row) * gray.pitch;
    for (int tx = 0; tx < width; ++tx) {
      int column = floor_div(target.origin.x.value + tx - slot->bitmap_left * scale, scale);
      if (column < 0 || column >= int(gray.width)) continue;
      out[size_t(ty) * size_t(width) + size_t(tx)] = uint8_t(std::min(255, source[column] * 255 / (levels - 1)));
    }
  }
  FT_Bitmap_Done(library, &gray);
  return {};
}

}  // namespace

StrikeChoice choose_strike(FT_Face ft, float pixels) {
  int wanted = int(std::lround(pixels));
  StrikeChoice exact{-1, 1}, multiple{-1, 1}, nearest{-1, 1};
  float nearest_distance = 0;
  for (int i = 0; i < ft->num_fixed_sizes; ++i) {
    int size = strike_pixels(ft->available_sizes[i]);
    if (size <= 0) continue;
    if (size == wanted) exact = {i, 1};
    if (wanted > size && wanted % size == 0 &&
        (multiple.index < 0 || size > strike_pixels(ft->available_sizes[multiple.index])))
      multiple = {i, wanted / size};
    // Of two as near, the smaller: its glyphs stay inside the size asked for.
    float distance = std::abs(float(size) - pixels);
    if (nearest.index < 0 || distance < nearest_distance ||
        (distance == nearest_distance && size < strike_pixels(ft->available_sizes[nearest.index])))
      nearest = {i, 1}, nearest_distance = distance;
  }
  if (exact.index >= 0) return exact;
  if (multiple.index >= 0) return multiple;
  return nearest.index >= 0 ? nearest : StrikeChoice{};
}

int32_t strike_advance(Face& face, int strike, uint32_t glyph) {
  uint64_t key = uint64_t(uint32_t(strike)) << 32 | glyph;
  if (auto known = face.strike_advances.find(key); known != face.strike_advances.end()) return known->second;
  int32_t advance = 0;
  if (FT_Select_Size(face.ft, strike) == 0 && FT_Load_Glyph(face.ft, glyph, FT_LOAD_DEFAULT) == 0)
    advance = int32_t(face.ft->glyph->advance.x);
  face.strike_advances.emplace(key, advance);
  return advance;
}

Result<zoda::Bounds<DevicePixels>> LinuxTextSystem::glyph_raster_bounds(const GlyphRenderParams& params) {
  std::shared_lock lock(state_->lock);
  Face& face = state_->face(params.font_id);
  std::lock_guard face_lock(face.mutex);
  Result<FT_GlyphSlot> slot = load_glyph(face, params);
  if (!slot) return std::unexpected(slot.error());
  zoda::Bounds<DevicePixels> box = ink_box(face, *slot, params.font_size * params.scale_factor);
  return zoda::Bounds<DevicePixels>{{{box.origin.x.value - 1}, {box.origin.y.value - 1}},
                                    {{box.size.width.value + 2}, {box.size.height.value + 2}}};
}

Result<RasterizedGlyph> LinuxTextSystem::rasterize_glyph(const GlyphRenderParams& params,
                                                         zoda::Bounds<DevicePixels> bounds) {
  if (bounds.size.width.value <= 0 || bounds.size.height.value <= 0)
    return err(Errc::font, "glyph bounds are empty");
  // No glyph of a size the bounds accept reaches this far; bounds made up elsewhere must not
  // become an allocation of gigabytes.
  if (bounds.size.width.value > kMaxGlyphSide || bounds.size.height.value > kMaxGlyphSide)
    return err(Errc::font, "glyph bounds are too large");
  std::shared_lock lock(state_->lock);
  Face& face = state_->face(params.font_id);
  std::lock_guard face_lock(face.mutex);
  Result<FT_GlyphSlot> slot = load_glyph(face, params);
  if (!slot) return std::unexpected(slot.error());

  RasterizedGlyph glyph;
  int width = bounds.size.width.value + (params.subpixel_variant_x != 0 ? 1 : 0);
  int height = bounds.size.height.value + (params.subpixel_variant_y != 0 ? 1 : 0);
  glyph.size = {{width}, {height}};
  float shift_x = params.subpixel_variant_x * 0.25f, shift_y = params.subpixel_variant_y * 0.25f;
  if (face.bitmap) {
    // Pixels stay whole: a quarter-pixel phase moves the glyph by the whole pixel nearest it.
    glyph.bytes.assign(size_t(width) * size_t(height), 0);
    int scale = choose_strike(face.ft, params.font_size * params.scale_factor).scale;
    int dx = int(std::lround(shift_x)), dy = int(std::lround(shift_y));
    zoda::Bounds<DevicePixels> target{
        {{bounds.origin.x.value - dx}, {bounds.origin.y.value - (height - bounds.size.height.value) + dy}}, glyph.size};
    Result<void> expanded = expand_strike_bitmap(state_->library, *slot, scale, target, glyph.bytes);
    if (!expanded) return std::unexpected(expanded.error());
    return glyph;
  }
  if (face.color) {
    glyph.bytes.assign(size_t(width) * size_t(height) * 4, 0);
    double scale = double(params.font_size * params.scale_factor) / face.strike_ppem;
    // The extra row of a vertical shift is on top: the target starts one row higher.
    zoda::Bounds<DevicePixels> target{{bounds.origin.x, {bounds.origin.y.value - (height - bounds.size.height.value)}},
                                      glyph.size};
    scale_color_bitmap((*slot)->bitmap, (*slot)->bitmap_left, (*slot)->bitmap_top, scale, target, shift_x, shift_y,
                       glyph.bytes);
    unpremultiply_bgra(glyph.bytes);
    return glyph;
  }
  glyph.bytes.assign(size_t(width) * size_t(height), 0);
  FT_Outline& outline = (*slot)->outline;
  // The bitmap's lower-left corner is the outline's origin: move the bounds' top-left corner to
  // the top of the bitmap as the bounds' own height places it, then by the quarter-pixel phases.
  FT_Outline_Translate(&outline, FT_Pos(-bounds.origin.x.value * 64 + params.subpixel_variant_x * 16),
                       FT_Pos((bounds.size.height.value + bounds.origin.y.value) * 64 + params.subpixel_variant_y * 16));
  FT_Bitmap bitmap{};
  bitmap.rows = unsigned(height);
  bitmap.width = unsigned(width);
  bitmap.pitch = width;
  bitmap.buffer = glyph.bytes.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  if (FT_Error error = FT_Outline_Get_Bitmap(state_->library, &outline, &bitmap); error != 0)
    return err(Errc::font, "glyph could not be rasterised");
  return glyph;
}

void unpremultiply_bgra(std::span<uint8_t> pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
    uint8_t alpha = pixels[i + 3];
    if (alpha == 0) continue;
    float factor = float(alpha) / 255.0f;
    for (size_t c = 0; c < 3; ++c) pixels[i + c] = uint8_t(std::min(255.0f, std::trunc(float(pixels[i + c]) / factor)));
  }
}

}  // namespace zoda_linux::text
