#include "tools/zoda_demo/pages.h"

#include <vector>

#include "zoda/color.h"

namespace zoda_demo::pages {

namespace {

using zoda::ScaledPixels;

zoda::Bounds<ScaledPixels> scaled(float x, float y, float w, float h, float scale) {
  return {{ScaledPixels(x * scale), ScaledPixels(y * scale)}, {ScaledPixels(w * scale), ScaledPixels(h * scale)}};
}

zoda::Hsla rgb(uint32_t hex) { return zoda::color::rgb(hex).to_hsla(); }

// A 400x300 window drawing one primitive of each kind the renderer knows.
void paint_probe(zoda::Scene& scene, zoda::PlatformAtlas& atlas, float scale) {
  zoda::ContentMask<ScaledPixels> window{scaled(0, 0, 400, 300, scale)};
  auto quad = [&](float x, float y, float w, float h, zoda::Hsla fill) {
    zoda::Quad q;
    q.bounds = scaled(x, y, w, h, scale);
    q.content_mask = window;
    q.background = zoda::Background::from(fill);
    return q;
  };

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

  zoda::Shadow shadow;
  shadow.blur_radius = ScaledPixels(10 * scale);
  shadow.bounds = scaled(20, 120, 100, 60, scale);
  shadow.element_bounds = shadow.bounds;
  shadow.content_mask = window;
  shadow.color = zoda::color::black();
  scene.insert_primitive(shadow);
  scene.insert_primitive(quad(20, 120, 100, 60, rgb(0xffffff)));

  zoda::Path<zoda::Pixels> triangle = zoda::Path<zoda::Pixels>::starting_at({zoda::px(150), zoda::px(120)});
  triangle.push_triangle({zoda::px(150), zoda::px(120)}, {zoda::px(250), zoda::px(120)}, {zoda::px(200), zoda::px(200)},
                         {0, 1}, {0, 1}, {0, 1});
  triangle.content_mask.bounds = {{zoda::px(0), zoda::px(0)}, {zoda::px(400), zoda::px(300)}};
  triangle.color = zoda::Background::from(rgb(0xffff00));
  scene.insert_primitive(triangle.scale(scale));

  // Tiles are 8x8 device pixels whatever the scale, as rasterised glyphs and images would be.
  zoda::Size<zoda::DevicePixels> tile_size{{8}, {8}};
  auto mono = atlas.get_or_insert_with(zoda::platform::atlas::SvgKey{"probe/mono", tile_size}, [&] {
    return zoda::platform::atlas::AtlasBuildResult(zoda::AtlasPixels{tile_size, std::vector<uint8_t>(64, 0xff)});
  });
  if (mono && *mono) {
    zoda::MonochromeSprite sprite;
    sprite.bounds = scaled(280, 130, 8 / scale, 8 / scale, scale);
    sprite.content_mask = window;
    sprite.color = rgb(0xff00ff);
    sprite.tile = **mono;
    scene.insert_primitive(sprite);
  }
  auto poly = atlas.get_or_insert_with(zoda::platform::atlas::ImageKey{1, 0}, [&] {
    std::vector<uint8_t> bgra;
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

const Page pages[] = {
    {"probe", {zoda::px(400), zoda::px(300)}, true, paint_probe},
};

}  // namespace

std::span<const Page> all() { return pages; }

const Page* find(std::string_view name) {
  for (const Page& page : pages) {
    if (page.name == name) return &page;
  }
  return nullptr;
}

}  // namespace zoda_demo::pages
