#include "zoda_linux/quad_frame.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <span>
#include <unordered_map>
#include <utility>

#include "zoda/scene/scene.h"
#include "zoda_gl/shm_present.h"

namespace zoda_linux::quad_frame {

namespace {

struct Color {
  float r = 0, g = 0, b = 0, a = 0;
};

Color color_of(zoda::Hsla hsla) {
  zoda::Rgba rgba = hsla.to_rgb();
  return {std::clamp(rgba.r, 0.0f, 1.0f), std::clamp(rgba.g, 0.0f, 1.0f), std::clamp(rgba.b, 0.0f, 1.0f),
          std::clamp(rgba.a, 0.0f, 1.0f)};
}

// `above` composited over `below`, both unpremultiplied, as the quad shader mixes a border over
// its fill.
Color over(Color below, Color above) {
  float alpha = above.a + below.a * (1.0f - above.a);
  if (alpha <= 0.0f) return {};
  auto channel = [&](float a, float b) { return (a * above.a + b * below.a * (1.0f - above.a)) / alpha; };
  return {channel(above.r, below.r), channel(above.g, below.g), channel(above.b, below.b), alpha};
}

// The fill of a quad: its solid colour, or for the other fills the middle of their two stops.
Color fill_of(const zoda::Background& background) {
  if (background.tag == zoda::color::BackgroundTag::Solid) return color_of(background.solid);
  Color a = color_of(background.colors[0].color), b = color_of(background.colors[1].color);
  return {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, (a.a + b.a) / 2};
}

uint32_t to_byte(float v) { return uint32_t(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// A colour laid over pixels as the GL renderer blends quads: by the source's alpha.
struct Paint {
  explicit Paint(Color color)
      : alpha(color.a),
        opaque_pixel(to_byte(color.r) << 16 | to_byte(color.g) << 8 | to_byte(color.b)),
        r(color.r * color.a),
        g(color.g * color.a),
        b(color.b * color.a) {}

  void span(uint32_t* from, uint32_t* to) const {
    if (alpha >= 1.0f) {
      std::fill(from, to, opaque_pixel);
      return;
    }
    if (alpha <= 0.0f) return;
    const float keep = (1.0f - alpha) / 255.0f;
    for (uint32_t* p = from; p < to; ++p) {
      const uint32_t below = *p;
      *p = to_byte(r + float((below >> 16) & 0xff) * keep) << 16 | to_byte(g + float((below >> 8) & 0xff) * keep) << 8 |
           to_byte(b + float(below & 0xff) * keep);
    }
  }

  float alpha;
  uint32_t opaque_pixel;
  float r, g, b;  // premultiplied
};

// The first pixel whose centre lies at or past `edge`.
int32_t first_centre(float edge) { return int32_t(std::ceil(edge - 0.5f)); }

// The pixels of row `cy` (a pixel centre) inside the quad's rounded corners, as [left, right)
// in device pixels: the whole width away from the corners.
std::pair<float, float> row_inside_corners(const zoda::Quad& quad, float cy) {
  const auto& b = quad.bounds;
  const float left = b.origin.x.value, top = b.origin.y.value;
  const float right = left + b.size.width.value, bottom = top + b.size.height.value;
  const float most = std::min(b.size.width.value, b.size.height.value) / 2;
  auto inset = [&](float radius, bool upper) {
    radius = std::clamp(radius, 0.0f, most);
    const float centre_y = upper ? top + radius : bottom - radius;
    const float dy = upper ? centre_y - cy : cy - centre_y;
    if (radius <= 0 || dy <= 0) return 0.0f;
    if (dy >= radius) return radius;
    return radius - std::sqrt(radius * radius - dy * dy);
  };
  const auto& r = quad.corner_radii;
  const float cut_left = std::max(inset(r.top_left.value, true), inset(r.bottom_left.value, false));
  const float cut_right = std::max(inset(r.top_right.value, true), inset(r.bottom_right.value, false));
  return {left + cut_left, right - cut_right};
}

// The pixels of a `width` x `height` frame whose centres lie inside `bounds` cut by `mask`, as
// [x0, x1) x [y0, y1); none when there are none.
struct PixelRange {
  int32_t x0, y0, x1, y1;
};
std::optional<PixelRange> pixels_inside(const zoda::Bounds<zoda::ScaledPixels>& b,
                                        const zoda::Bounds<zoda::ScaledPixels>& mask, int32_t width, int32_t height) {
  const float left = std::max(b.origin.x.value, mask.origin.x.value);
  const float top = std::max(b.origin.y.value, mask.origin.y.value);
  const float right = std::min(b.origin.x.value + b.size.width.value, mask.origin.x.value + mask.size.width.value);
  const float bottom = std::min(b.origin.y.value + b.size.height.value, mask.origin.y.value + mask.size.height.value);
  const int32_t x0 = std::max(0, first_centre(left)), x1 = std::min(width, first_centre(right));
  const int32_t y0 = std::max(0, first_centre(top)), y1 = std::min(height, first_centre(bottom));
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  return PixelRange{x0, y0, x1, y1};
}

void paint_quad(const zoda::Quad& quad, Pixels& into) {
  const auto& b = quad.bounds;
  const std::optional<PixelRange> inside = pixels_inside(b, quad.content_mask.bounds, into.width, into.height);
  if (!inside) return;
  const auto [x0, y0, x1, y1] = *inside;

  const Color fill_color = fill_of(quad.background);
  const Paint fill(fill_color);
  const Paint border(over(fill_color, color_of(quad.border_color)));
  const auto& w = quad.border_widths;
  const float inner_top = b.origin.y.value + w.top.value;
  const float inner_bottom = b.origin.y.value + b.size.height.value - w.bottom.value;
  const int32_t inner_x0 = first_centre(b.origin.x.value + w.left.value);
  const int32_t inner_x1 = first_centre(b.origin.x.value + b.size.width.value - w.right.value);
  const auto& r = quad.corner_radii;
  const bool rounded = r.top_left.value > 0 || r.top_right.value > 0 || r.bottom_right.value > 0 || r.bottom_left.value > 0;
  for (int32_t y = y0; y < y1; ++y) {
    const float cy = float(y) + 0.5f;
    int32_t from = x0, to = x1;
    if (rounded) {
      auto [inside_left, inside_right] = row_inside_corners(quad, cy);
      from = std::max(from, first_centre(inside_left));
      to = std::min(to, first_centre(inside_right));
      if (from >= to) continue;
    }
    uint32_t* row = into.argb.data() + size_t(y) * size_t(into.width);
    if (cy < inner_top || cy >= inner_bottom) {
      border.span(row + from, row + to);
      continue;
    }
    const int32_t fill_from = std::clamp(inner_x0, from, to), fill_to = std::clamp(inner_x1, fill_from, to);
    border.span(row + from, row + fill_from);
    fill.span(row + fill_from, row + fill_to);
    border.span(row + fill_to, row + to);
  }
}

// A glyph's coverage blended in its colour, as the sprite programs do: the colour's alpha times
// the coverage, by source alpha. Nearest texels where the sprite is not the tile's size.
void paint_sprite(const zoda::MonochromeSprite& sprite, const std::vector<uint8_t>& coverage, Pixels& into) {
  const auto& b = sprite.bounds;
  const int32_t tile_w = sprite.tile.bounds.size.width.value, tile_h = sprite.tile.bounds.size.height.value;
  if (tile_w <= 0 || tile_h <= 0 || coverage.size() < size_t(tile_w) * size_t(tile_h)) return;
  if (b.size.width.value <= 0 || b.size.height.value <= 0) return;
  const std::optional<PixelRange> inside = pixels_inside(b, sprite.content_mask.bounds, into.width, into.height);
  if (!inside) return;
  const auto [x0, y0, x1, y1] = *inside;
  const Color ink = color_of(sprite.color);
  const float scale_x = float(tile_w) / b.size.width.value, scale_y = float(tile_h) / b.size.height.value;
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t ty = std::clamp(int32_t((float(y) + 0.5f - b.origin.y.value) * scale_y), 0, tile_h - 1);
    const uint8_t* texels = coverage.data() + size_t(ty) * size_t(tile_w);
    uint32_t* row = into.argb.data() + size_t(y) * size_t(into.width);
    for (int32_t x = x0; x < x1; ++x) {
      const int32_t tx = std::clamp(int32_t((float(x) + 0.5f - b.origin.x.value) * scale_x), 0, tile_w - 1);
      if (texels[tx] == 0) continue;
      Color c = ink;
      c.a *= float(texels[tx]) / 255.0f;
      Paint(c).span(row + x, row + x + 1);
    }
  }
}

// Whether the scene's quads paint every pixel of the window in `pixel` (0xRRGGBB) and nothing
// else: square, borderless, opaque quads of that colour, one of them covering the whole window.
bool paints_only(const zoda::Scene& scene, uint32_t pixel, int32_t width, int32_t height) {
  bool covered = false;
  for (const zoda::Quad& quad : scene.quads()) {
    const std::optional<PixelRange> inside = pixels_inside(quad.bounds, quad.content_mask.bounds, width, height);
    if (!inside) continue;  // paints nothing
    const auto [x0, y0, x1, y1] = *inside;
    const auto& r = quad.corner_radii;
    const auto& w = quad.border_widths;
    if (r.top_left.value > 0 || r.top_right.value > 0 || r.bottom_right.value > 0 || r.bottom_left.value > 0) return false;
    if (w.top.value > 0 || w.right.value > 0 || w.bottom.value > 0 || w.left.value > 0) return false;
    const Color fill = fill_of(quad.background);
    if (fill.a < 1.0f || Paint(fill).opaque_pixel != pixel) return false;
    covered = covered || (x0 == 0 && y0 == 0 && x1 == width && y1 == height);
  }
  return covered;
}

}  // namespace

void paint_frame(const zoda::Scene& scene, Pixels& into, int32_t width, int32_t height,
                 const CoverageSource* coverage) {
  into.width = std::max(width, 0);
  into.height = std::max(height, 0);
  into.argb.assign(size_t(into.width) * size_t(into.height), 0);
  if (!coverage) {
    for (const zoda::Quad& quad : scene.quads()) paint_quad(quad, into);
    return;
  }
  const std::span<const zoda::Quad> quads = scene.quads();
  const std::span<const zoda::MonochromeSprite> sprites = scene.monochrome_sprites();
  // Each tile's coverage is asked for once a frame: a terminal shows the same glyphs many times.
  std::unordered_map<uint64_t, std::vector<uint8_t>> tiles;
  std::vector<uint8_t> bytes;
  zoda::scene::BatchIterator batches = scene.batches();
  while (std::optional<zoda::scene::SceneBatch> batch = batches.next()) {
    if (batch->kind == zoda::PrimitiveKind::Quad) {
      for (uint32_t i = batch->start; i < batch->end; ++i) paint_quad(quads[i], into);
    } else if (batch->kind == zoda::PrimitiveKind::MonochromeSprite) {
      for (uint32_t i = batch->start; i < batch->end; ++i) {
        const zoda::MonochromeSprite& sprite = sprites[i];
        if (!(sprite.transformation == zoda::TransformationMatrix::unit())) continue;
        const uint64_t key = uint64_t(sprite.tile.texture_id.index) << 32 | sprite.tile.tile_id;
        auto found = tiles.find(key);
        if (found == tiles.end()) {
          if (!(*coverage)(sprite.tile, bytes)) bytes.clear();
          found = tiles.emplace(key, bytes).first;
        }
        paint_sprite(sprite, found->second, into);
      }
    }
  }
}

std::optional<Area> changed_area(const Pixels& shown, const Pixels& next) {
  if (next.width <= 0 || next.height <= 0) return std::nullopt;
  if (shown.width != next.width || shown.height != next.height) return Area{0, 0, next.width, next.height};
  const size_t width = size_t(next.width);
  int32_t top = next.height, bottom = -1, left = next.width, right = -1;
  for (int32_t y = 0; y < next.height; ++y) {
    const uint32_t* a = shown.argb.data() + size_t(y) * width;
    const uint32_t* b = next.argb.data() + size_t(y) * width;
    if (std::equal(a, a + width, b)) continue;
    top = std::min(top, y);
    bottom = y;
    int32_t first = 0, last = next.width - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) return std::nullopt;
  return Area{left, top, right - left + 1, bottom - top + 1};
}

zoda::Result<std::unique_ptr<QuadPresenter>> QuadPresenter::create(xcb_connection_t* connection, uint32_t window,
                                                                   uint32_t visual_id, uint32_t background) {
  auto unavailable = [](std::string why) { return zoda::err(zoda::Errc::platform, std::move(why)); };
  if constexpr (std::endian::native != std::endian::little) return unavailable("not a little-endian machine");
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  const uint8_t depth = geometry ? geometry->depth : 0;
  free(geometry);
  if (!depth) return unavailable("the X server has no such window");
  if (depth != 24 || !zoda_gl::shm_present::pixels_are_bgra(connection, depth, visual_id))
    return unavailable("the window's pixels are not 32-bit xRGB");
  const uint32_t gc = xcb_generate_id(connection);
  xcb_create_gc(connection, gc, window, 0, nullptr);
  return std::unique_ptr<QuadPresenter>(new QuadPresenter(connection, window, gc, depth, background & 0xffffffu));
}

QuadPresenter::QuadPresenter(xcb_connection_t* connection, uint32_t window, uint32_t gc, uint8_t depth,
                             uint32_t background)
    : connection_(connection), window_(window), gc_(gc), depth_(depth), background_(background) {}

QuadPresenter::~QuadPresenter() {
  if (!xcb_connection_has_error(connection_)) xcb_free_gc(connection_, gc_);
}

void QuadPresenter::contents_lost() { shown_state_ = Shown::Unknown; }

void QuadPresenter::present(const zoda::Scene& scene, int32_t width, int32_t height, const CoverageSource* coverage) {
  if (xcb_connection_has_error(connection_)) return;
  width = std::min(width, 32767);
  height = std::min(height, 32767);
  // A window that shows its background and is to show only that again is left as it is, and
  // no pixels are made for it.
  if (shown_state_ == Shown::Background && (!coverage || scene.monochrome_sprites().empty()) &&
      paints_only(scene, background_, width, height)) {
    return;
  }
  paint_frame(scene, pixels_, width, height, coverage);
  if (pixels_.width == 0 || pixels_.height == 0) return;
  // Only what differs from what the window shows is put: every band of pixels takes a turn of
  // the server, which a busy one gives late, and a first frame of the window's own background
  // puts nothing.
  if (shown_state_ == Shown::Background) {
    shown_.width = pixels_.width;
    shown_.height = pixels_.height;
    shown_.argb.assign(size_t(pixels_.width) * size_t(pixels_.height), background_);
  } else if (shown_state_ == Shown::Unknown) {
    shown_ = {};
  }
  const std::optional<Area> changed = changed_area(shown_, pixels_);
  std::swap(shown_, pixels_);
  shown_state_ = Shown::Pixels;
  if (!changed) return;
  // Bands that fit in one request: the server's limit, in four-byte units, less the header.
  const size_t row_bytes = size_t(changed->width) * 4;
  const size_t limit = size_t(xcb_get_maximum_request_length(connection_)) * 4 - 64;
  const int32_t band = int32_t(std::clamp<size_t>(limit / row_bytes, 1, 256));
  for (int32_t y = changed->y; y < changed->y + changed->height; y += band) {
    const int32_t rows = std::min(band, changed->y + changed->height - y);
    band_.resize(size_t(changed->width) * size_t(rows));
    for (int32_t row = 0; row < rows; ++row) {
      const uint32_t* from = shown_.argb.data() + size_t(y + row) * size_t(shown_.width) + size_t(changed->x);
      std::copy_n(from, changed->width, band_.data() + size_t(row) * size_t(changed->width));
    }
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(changed->width), uint16_t(rows),
                  int16_t(changed->x), int16_t(y), 0, depth_, uint32_t(row_bytes * size_t(rows)),
                  reinterpret_cast<const uint8_t*>(band_.data()));
  }
  xcb_flush(connection_);
}

}  // namespace zoda_linux::quad_frame
