// Glyph raster bounds and rasterising: outlines through FreeType's grayscale rasteriser into a
// coverage mask, colour bitmaps (emoji) scaled from the face's strike by area averaging.
#include <ft2build.h>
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

// The glyph loaded into the face's slot at `ppem` device pixels per em: an outline, or for colour
// fonts the strike's premultiplied BGRA bitmap. Face lock held.
Result<FT_GlyphSlot> load_glyph(Face& face, const GlyphRenderParams& params) {
  float ppem = params.font_size * params.scale_factor;
  if (!(ppem > 0 && ppem < kMaxPixelsPerEm)) return err(Errc::font, "glyph size out of range");
  FT_Error error = 0;
  if (face.color) {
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

}  // namespace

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
