/*
 * Draws fixed test pictures into a scene, each from literal coordinates in a small window, and
 * lists them in a table that is looked up by name. The paint functions share one pattern:
 * positions are written at scale 1 and multiplied by the scale on the way into the scene, a
 * background quad goes in first, and sprite tiles are fetched from the atlas just before the
 * sprite that uses them. Nothing is kept between calls here except the constant table, so a page
 * can be painted again at another scale.
 */
#include "tools/zoda_demo/pages.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/zoda_demo/text_page.h"
#include "zoda/base/color.h"
#include "zoda/window/frame/debug_overlay.h"

namespace zoda_demo::pages {

namespace {

using zoda::ScaledPixels;

// Multiplies origin and size alike: (20, 20, 100, 60) at scale 2 becomes (40, 40, 200, 120).
// Values passed in must still be unscaled, or the factor is applied twice.
zoda::Bounds<ScaledPixels> scaled(float x, float y, float w, float h, float scale) {
  return {{ScaledPixels(x * scale), ScaledPixels(y * scale)}, {ScaledPixels(w * scale), ScaledPixels(h * scale)}};
}

zoda::Hsla rgb(uint32_t hex) { return zoda::color::rgb(hex).to_hsla(); }

// The quad gets only bounds, clip and a solid background; borders, corners and other backgrounds
// are set on the returned copy before it is inserted.
zoda::Quad filled(zoda::Bounds<ScaledPixels> bounds, zoda::ContentMask<ScaledPixels> window, zoda::Hsla fill) {
  zoda::Quad q;
  q.bounds = bounds;
  q.content_mask = window;
  q.background = zoda::Background::from(fill);
  return q;
}

// A 400x300 window drawing one primitive of each kind the renderer knows.
void paint_probe(zoda::Scene& scene, zoda::PlatformAtlas& atlas, float scale) {
  zoda::ContentMask<ScaledPixels> window{scaled(0, 0, 400, 300, scale)};
  auto quad = [&](float x, float y, float w, float h, zoda::Hsla fill) { return filled(scaled(x, y, w, h, scale), window, fill); };

  // The background covers the whole window, so it has to be inserted before everything that should
  // show on top of it.
  scene.insert_primitive(quad(0, 0, 400, 300, rgb(0xc8c8c8)));
  scene.insert_primitive(quad(20, 20, 100, 60, rgb(0xff0000)));
  zoda::Quad bordered = quad(140, 20, 100, 60, rgb(0x00ff00));
  bordered.border_widths = zoda::Edges<ScaledPixels>::all(ScaledPixels(4 * scale));
  bordered.border_color = rgb(0x0000ff);
  scene.insert_primitive(bordered);
  zoda::Quad outline = quad(260, 20, 100, 60, zoda::color::transparent_black());
  outline.border_widths = zoda::Edges<ScaledPixels>::all(ScaledPixels(2 * scale));
  outline.border_color = rgb(0xffffff);
  outline.corner_radii = zoda::Corners<ScaledPixels>::all(ScaledPixels(12 * scale));
  scene.insert_primitive(outline);

  // The shadow shares its bounds with the white quad inserted after it, so the quad covers the
  // middle and only the blurred rim stays visible.
  zoda::Shadow shadow;
  shadow.blur_radius = ScaledPixels(10 * scale);
  shadow.bounds = scaled(20, 120, 100, 60, scale);
  shadow.element_bounds = shadow.bounds;
  shadow.content_mask = window;
  shadow.color = zoda::color::black();
  scene.insert_primitive(shadow);
  scene.insert_primitive(quad(20, 120, 100, 60, rgb(0xffffff)));

  // Paths are built in unscaled pixels, clip included, and converted as a whole by scale() at
  // insertion. Using scaled() for these points would apply the factor twice.
  zoda::Path<zoda::Pixels> triangle = zoda::Path<zoda::Pixels>::starting_at({zoda::px(150), zoda::px(120)});
  triangle.push_triangle({zoda::px(150), zoda::px(120)}, {zoda::px(250), zoda::px(120)}, {zoda::px(200), zoda::px(200)},
                         {0, 1}, {0, 1}, {0, 1});
  triangle.content_mask.bounds = {{zoda::px(0), zoda::px(0)}, {zoda::px(400), zoda::px(300)}};
  triangle.color = zoda::Background::from(rgb(0xffff00));
  scene.insert_primitive(triangle.scale(scale));

  // Tiles are 8x8 device pixels whatever the scale, as rasterised glyphs and images would be.
  zoda::Size<zoda::DevicePixels> tile_size{{8}, {8}};
  // The callback builds the pixels when the atlas has no tile for the key yet. A monochrome tile
  // has one coverage byte per pixel, hence 8 * 8 = 64 bytes.
  auto mono = atlas.get_or_insert_with(zoda::platform::atlas::SvgKey{"probe/mono", tile_size}, [&] {
    return zoda::platform::atlas::AtlasBuildResult(zoda::AtlasPixels{tile_size, std::vector<uint8_t>(64, 0xff)});
  });
  // There are two layers to check: the result may hold an error, and a successful one may hold no
  // tile. In either case the sprite is left out and the rest of the page is still painted.
  if (mono && *mono) {
    zoda::MonochromeSprite sprite;
    // Dividing by the scale cancels the factor in scaled(), so the sprite stays 8 device pixels
    // wide and matches its tile one to one. At scale 2 the size is 8 / 2 * 2 = 8, while the origin
    // moves to (560, 260).
    sprite.bounds = scaled(280, 130, 8 / scale, 8 / scale, scale);
    sprite.content_mask = window;
    sprite.color = rgb(0xff00ff);
    sprite.tile = **mono;
    scene.insert_primitive(sprite);
  }
  auto poly = atlas.get_or_insert_with(zoda::platform::atlas::ImageKey{1, 0}, [&] {
    std::vector<uint8_t> bgra;
    // Four bytes per pixel in blue, green, red, alpha order: 64 pixels make 256 bytes of an opaque
    // light blue.
    for (int i = 0; i < 64; ++i) bgra.insert(bgra.end(), {0xff, 0x80, 0x00, 0xff});
    return zoda::platform::atlas::AtlasBuildResult(zoda::AtlasPixels{tile_size, std::move(bgra)});
  });
  if (poly && *poly) {
    zoda::PolychromeSprite sprite;
    sprite.bounds = scaled(300, 130, 8 / scale, 8 / scale, scale);
    sprite.content_mask = window;
    sprite.tile = **poly;
    scene.insert_primitive(sprite);
  }

  zoda::Underline underline;
  underline.bounds = scaled(20, 220, 100, 2, scale);
  underline.content_mask = window;
  underline.color = rgb(0x0000ff);
  underline.thickness = ScaledPixels(2 * scale);
  scene.insert_primitive(underline);
}

// Dashed borders, gradients, patterns, inset shadows, wavy underlines, a rotated sprite and a
// curve: the harder cases of the shaders, side by side.
void paint_shapes(zoda::Scene& scene, zoda::PlatformAtlas& atlas, float scale) {
  zoda::ContentMask<ScaledPixels> window{scaled(0, 0, 480, 320, scale)};
  auto quad = [&](float x, float y, float w, float h, zoda::Hsla fill) { return filled(scaled(x, y, w, h, scale), window, fill); };
  auto px_edges = [&](float v) { return zoda::Edges<ScaledPixels>::all(ScaledPixels(v * scale)); };
  auto px_corners = [&](float v) { return zoda::Corners<ScaledPixels>::all(ScaledPixels(v * scale)); };
  scene.insert_primitive(quad(0, 0, 480, 320, rgb(0x202428)));

  zoda::Quad dashed = quad(20, 20, 120, 70, rgb(0x2d3440));
  dashed.border_style = zoda::scene::BorderStyle::Dashed;
  dashed.border_widths = px_edges(3);
  dashed.border_color = rgb(0xe0e0e0);
  scene.insert_primitive(dashed);
  // Copied once the style, widths and fill are set, so only the place, the corners and the border
  // colour differ from the first dashed box.
  zoda::Quad dashed_round = dashed;
  dashed_round.bounds = scaled(170, 20, 120, 70, scale);
  dashed_round.corner_radii = px_corners(20);
  dashed_round.border_color = rgb(0xffb000);
  scene.insert_primitive(dashed_round);
  zoda::Quad uneven = quad(320, 20, 140, 70, rgb(0x3a5f8a));
  // Four different widths and four different radii, with a zero in each set, so that no two sides
  // or corners can be mixed up unnoticed.
  uneven.border_widths = {ScaledPixels(1 * scale), ScaledPixels(8 * scale), ScaledPixels(3 * scale), ScaledPixels(0)};
  uneven.corner_radii = {ScaledPixels(10 * scale), ScaledPixels(24 * scale), ScaledPixels(0), ScaledPixels(30 * scale)};
  uneven.border_color = rgb(0xff6060);
  scene.insert_primitive(uneven);

  // The same blue-to-yellow gradient twice, at x = 20 in sRGB and at x = 170 in Oklab, so that the
  // two ways of mixing can be compared. The black passed to quad() is replaced by the two colour
  // stops.
  for (int i = 0; i < 2; ++i) {
    zoda::Quad gradient = quad(20 + i * 150.0f, 110, 130, 60, rgb(0));
    gradient.background.tag = zoda::color::BackgroundTag::LinearGradient;
    gradient.background.color_space = i ? zoda::color::ColorSpace::Oklab : zoda::color::ColorSpace::Srgb;
    gradient.background.gradient_angle_or_pattern_height = 90;
    gradient.background.colors[0] = {rgb(0x0000ff), 0};
    gradient.background.colors[1] = {rgb(0xffff00), 1};
    gradient.corner_radii = px_corners(8);
    scene.insert_primitive(gradient);
  }
  zoda::Quad checker = quad(320, 110, 60, 60, rgb(0xffffff));
  // Only the tag and the pattern size change; the colour set by quad() stays in the background and
  // is used by the pattern. The size is multiplied by the scale here because it does not pass
  // through scaled().
  checker.background.tag = zoda::color::BackgroundTag::Checkerboard;
  checker.background.gradient_angle_or_pattern_height = 10 * scale;
  scene.insert_primitive(checker);
  zoda::Quad slash = quad(400, 110, 60, 60, rgb(0x60d060));
  slash.background.tag = zoda::color::BackgroundTag::PatternSlash;
  slash.background.gradient_angle_or_pattern_height = 3 * scale * 65535 * 255 + 5 * scale * 255;
  scene.insert_primitive(slash);

  zoda::Quad card = quad(20, 190, 120, 60, rgb(0xf0f0f0));
  card.corner_radii = px_corners(10);
  scene.insert_primitive(card);
  // Inserted after the card so that it lies on top of it. The element bounds and corners are the
  // card's own, while the shadow's bounds are shifted by 6 in both directions, which makes the
  // shading uneven from side to side.
  zoda::Shadow inset;
  inset.inset = 1;
  inset.blur_radius = ScaledPixels(8 * scale);
  inset.bounds = scaled(26, 196, 120, 60, scale);
  inset.element_bounds = card.bounds;
  inset.element_corner_radii = card.corner_radii;
  inset.corner_radii = card.corner_radii;
  inset.content_mask = window;
  inset.color = zoda::hsla(0, 0, 0, 0.6f);
  scene.insert_primitive(inset);

  zoda::Underline wavy;
  wavy.bounds = scaled(170, 200, 130, 8, scale);
  wavy.content_mask = window;
  wavy.color = rgb(0xff4040);
  wavy.thickness = ScaledPixels(1.5f * scale);
  wavy.wavy = 1;
  scene.insert_primitive(wavy);

  zoda::Size<zoda::DevicePixels> size{{32}, {32}};
  auto ring = atlas.get_or_insert_with(zoda::platform::atlas::SvgKey{"shapes/ring", size}, [&] {
    std::vector<uint8_t> bytes(32 * 32);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Distance from the tile's centre; 15.5 is the middle of pixel indices 0 to 31.
        float d = std::hypot(x - 15.5f, y - 15.5f);
        // Coverage is full within 2 pixels of radius 11 and falls to zero at about 2.67, which
        // gives the ring soft edges. At d = 13.5 it is 4 - 2.5 * 1.5 = 0.25, stored as 63.
        bytes[size_t(y * 32 + x)] = uint8_t(std::clamp(4.0f - std::fabs(d - 11.0f) * 1.5f, 0.0f, 1.0f) * 255);
      }
    }
    return zoda::platform::atlas::AtlasBuildResult(zoda::AtlasPixels{size, std::move(bytes)});
  });
  if (ring && *ring) {
    zoda::MonochromeSprite sprite;
    // The square tile is stretched to twice its width. The sprite reaches x = 264 before it is
    // turned, so the narrower clip at x = 250 cuts off its right end.
    sprite.bounds = scaled(200, 230, 64, 32, scale);
    sprite.content_mask.bounds = scaled(0, 0, 250, 320, scale);
    sprite.color = rgb(0x40c0ff);
    sprite.tile = **ring;
    // Centre of the sprite's bounds, 200 + 64 / 2 and 230 + 32 / 2, in scaled pixels like the
    // bounds themselves. The rotation needs it as its pivot; without the two translations the
    // sprite would turn about the window's origin. It must follow any change to the bounds.
    ScaledPixels cx(232 * scale), cy(246 * scale);
    sprite.transformation =
        zoda::TransformationMatrix::unit().translate({cx, cy}).rotate(0.5f).translate({-cx, -cy});
    scene.insert_primitive(sprite);
  }

  zoda::Path<zoda::Pixels> curve = zoda::Path<zoda::Pixels>::starting_at({zoda::px(320), zoda::px(300)});
  // The middle point is the control point of a quadratic curve between the other two, and the
  // coordinate pairs (0, 0), (0.5, 0), (1, 1) mark it as one. The probe's triangle has the same
  // pair at all three corners and so keeps straight edges.
  curve.push_triangle({zoda::px(320), zoda::px(300)}, {zoda::px(390), zoda::px(190)}, {zoda::px(460), zoda::px(300)},
                      {0, 0}, {0.5f, 0}, {1, 1});
  curve.content_mask.bounds = {{zoda::px(0), zoda::px(0)}, {zoda::px(480), zoda::px(320)}};
  curve.color = zoda::Background::from(rgb(0xc080ff));
  scene.insert_primitive(curve.scale(scale));
}

// A 320x200 window with the debug frame overlay in full mode over a grey background, after a
// thousand frames of 2 to 12 ms with a few slow ones.
void paint_overlay(zoda::Scene& scene, zoda::PlatformAtlas&, float scale) {
  zoda::ContentMask<ScaledPixels> window{scaled(0, 0, 320, 200, scale)};
  scene.insert_primitive(filled(scaled(0, 0, 320, 200, scale), window, rgb(0xc8c8c8)));
  zoda::window::DebugFrameOverlay overlay;
  overlay.set_mode(zoda::DebugOverlayMode::Full);
  for (int i = 0; i < 1000; ++i) {
    // A fixed formula instead of random numbers, so the picture is the same in every run. Frame 1
    // takes 2000 + 7919 = 9919 microseconds; frame 97 is one of the slow ones, with 2000 + 8143 +
    // 20000 = 30143.
    int64_t micros = 2'000 + (i * 7'919) % 10'000 + (i % 97 == 0 ? 20'000 : 0);
    overlay.record(zoda::Duration::microseconds(micros));
  }
  overlay.paint({zoda::px(320), zoda::px(200)}, scale, scene);
}

// An entry has either a paint function or, like "text", a null one and a root, so callers must
// check which is set before calling. Each size must agree with the window literals in its paint
// function.
const Page pages[] = {
    {"probe", {zoda::px(400), zoda::px(300)}, true, paint_probe},
    {"shapes", {zoda::px(480), zoda::px(320)}, true, paint_shapes},
    {"overlay", {zoda::px(320), zoda::px(200)}, true, paint_overlay},
    {"text", {zoda::px(400), zoda::px(80)}, true, nullptr, text_page::root},
};

}  // namespace

std::span<const Page> all() { return pages; }

// The match is exact and an unknown name gives null. The pointer refers to the static table, so it
// stays valid and must not be freed.
const Page* find(std::string_view name) {
  for (const Page& page : pages) {
    if (page.name == name) return &page;
  }
  return nullptr;
}

}  // namespace zoda_demo::pages
