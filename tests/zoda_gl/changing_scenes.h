// Scenes of a window that change a step at a time, each step's frame checked against the same
// scene drawn whole: what the renderer's partial frames are tested with, off screen and on X11.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/zoda_gl/fixture.h"
#include "zoda_gl/damage.h"

namespace zoda_gl_changing_scenes {

using namespace zoda_gl_test;
using zoda_gl::PixelRect;

inline std::string describe(const PixelRect& r) {
  return "[" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ") - [" + std::to_string(r.x1) + ", " +
         std::to_string(r.y1) + ")";
}

inline bool holds(const PixelRect& outer, const PixelRect& inner) { return outer.united(inner) == outer; }

inline AtlasTile pattern_tile(GlAtlas& atlas, const std::string& name, int width, int height, int seed) {
  Size<DevicePixels> size{{width}, {height}};
  auto tile = atlas.get_or_insert_with(platform::atlas::SvgKey{name, size}, [&] {
    std::vector<uint8_t> bytes(size_t(width * height));
    for (int i = 0; i < width * height; ++i) bytes[size_t(i)] = uint8_t(1 + ((i % width) * 37 + (i / width) * seed) % 255);
    return platform::atlas::AtlasBuildResult(AtlasPixels{size, std::move(bytes)});
  });
  EXPECT_TRUE(tile && *tile);
  return tile && *tile ? **tile : AtlasTile{};
}

// What a window of the test looks like: a terminal's rows of glyphs with a cursor, a box with a
// shadow, a path, a turned icon and an underline; each step of a test changes one thing.
struct Look {
  float scale = 1;
  int glyph_changed = -1;  // the cell whose glyph is another one
  int cursor = 3;
  float box_x = 150;
  float blur = 4;
  float turn = 0.3f;
  uint32_t path_colour = 0xffff00;
  float path_x = 20;
  bool wavy = false;
  bool front_quad = false;  // a quad painted before everything else, alone in a corner
  bool extra_quad = true;
  const AtlasTile* glyph_tiles[3] = {};
};

constexpr int columns = 12, lines = 4;

inline Scene paint(const Look& look) {
  const float s = look.scale;
  const auto at = [s](float x, float y, float w, float h) { return rect(x * s, y * s, w * s, h * s); };
  Scene scene;
  if (look.front_quad) scene.insert_primitive(quad(at(230, 4, 10, 10), rgb(0xff8000)));
  scene.insert_primitive(quad(at(0, 0, 256, 256), rgb(0x202830)));
  for (int cell = 0; cell < columns * lines; ++cell) {
    const AtlasTile& tile = *look.glyph_tiles[cell == look.glyph_changed ? 2 : cell % 2];
    MonochromeSprite glyph;
    glyph.bounds = at(8 + 8 * float(cell % columns), 8 + 16 * float(cell / columns), float(tile.bounds.size.width.value),
                      float(tile.bounds.size.height.value));
    glyph.content_mask.bounds = whole;
    glyph.color = rgb(0xd0d0c0);
    glyph.tile = tile;
    if (cell == look.cursor) scene.insert_primitive(quad(glyph.bounds, hsla(0.3f, 0.6f, 0.5f, 0.6f)));
    scene.insert_primitive(glyph);
  }
  Shadow shadow;
  shadow.bounds = at(look.box_x, 120, 60, 40);
  shadow.blur_radius = ScaledPixels(look.blur * s);
  shadow.content_mask.bounds = whole;
  shadow.color = hsla(0, 0, 0, 0.8f);
  shadow.element_bounds = shadow.bounds;
  const Quad box = quad(shadow.bounds, rgb(0x4060a0));
  scene.insert_box(std::span(&shadow, 1), &box, {});

  Path<ScaledPixels> path = Path<ScaledPixels>::starting_at({ScaledPixels(look.path_x * s), ScaledPixels(200 * s)});
  path.push_triangle({ScaledPixels(look.path_x * s), ScaledPixels(200 * s)},
                     {ScaledPixels((look.path_x + 60) * s), ScaledPixels(200 * s)},
                     {ScaledPixels((look.path_x + 30) * s), ScaledPixels(240 * s)}, {0, 0}, {0.5f, 0}, {1, 1});
  path.content_mask.bounds = whole;
  path.color = Background::from(rgb(look.path_colour));
  scene.insert_primitive(path);

  MonochromeSprite icon;
  icon.bounds = at(120, 200, 24, 24);
  icon.content_mask.bounds = whole;
  icon.color = rgb(0x00ff80);
  icon.tile = *look.glyph_tiles[0];
  icon.transformation = TransformationMatrix::unit()
                            .translate({ScaledPixels(132 * s), ScaledPixels(212 * s)})
                            .rotate(look.turn)
                            .translate({ScaledPixels(-132 * s), ScaledPixels(-212 * s)});
  scene.insert_primitive(icon);

  Underline underline;
  underline.bounds = at(8, 76, 96, 4);
  underline.content_mask.bounds = whole;
  underline.color = rgb(0xff4040);
  underline.thickness = ScaledPixels(1.5f * s);
  underline.wavy = look.wavy ? 1 : 0;
  scene.insert_primitive(underline);
  if (look.extra_quad) scene.insert_primitive(quad(at(200, 20, 30, 30), hsla(0.8f, 0.7f, 0.5f, 0.7f)));
  scene.finish();
  return scene;
}

// What a step expects of the frame's damage: a part of the frame (holding a given rectangle),
// the whole frame, or nothing.
enum class Expect { Part, Whole, Nothing };

struct Step {
  const char* what;
  std::function<void(Look&, GlRenderer&)> change;
  Expect expect = Expect::Part;
  PixelRect within{};  // Part: the damage lies within it
};

// Each step's frame, drawn in part over what the renderer kept, is the frame drawn whole, pixel
// for pixel; its damage is as small as the step allows. `resized` (when given) follows each new
// drawable size before the frame is presented.
inline void expect_steps_drawn_as_whole_frames(GlRenderer& renderer, const std::vector<Step>& steps,
                                               const std::function<void(Size<DevicePixels>)>& resized,
                                               const std::function<RgbaImage(GlRenderer&)>& shown) {
  GlAtlas& atlas = *renderer.sprite_atlas();
  const AtlasTile a = pattern_tile(atlas, "partial/a", 8, 16, 101), b = pattern_tile(atlas, "partial/b", 8, 16, 53),
                  c = pattern_tile(atlas, "partial/c", 8, 30, 11);
  Look look;
  look.glyph_tiles[0] = &a, look.glyph_tiles[1] = &b, look.glyph_tiles[2] = &c;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const Size<DevicePixels> before = renderer.drawable_size();
    if (step.change) step.change(look, renderer);
    if (resized && renderer.drawable_size() != before) resized(renderer.drawable_size());
    Scene scene = paint(look);
    ASSERT_TRUE(renderer.present(scene));
    const zoda_gl::renderer::FrameStats stats = renderer.last_frame_stats();
    const Size<DevicePixels> size = renderer.drawable_size();
    const PixelRect whole_frame = PixelRect::whole(size.width.value, size.height.value);
    switch (step.expect) {
      case Expect::Whole: EXPECT_EQ(describe(stats.changed), describe(whole_frame)); break;
      case Expect::Nothing: EXPECT_TRUE(stats.changed.empty()) << describe(stats.changed); break;
      case Expect::Part:
        EXPECT_FALSE(stats.changed.empty());
        EXPECT_TRUE(holds(step.within, stats.changed)) << describe(stats.changed) << " in " << describe(step.within);
        break;
    }
    auto whole = renderer.render_to_image(scene);
    ASSERT_TRUE(whole) << whole.error().to_string();
    const RgbaImage partial = shown(renderer);
    ASSERT_EQ(partial.width, whole->width);
    ASSERT_EQ(partial.height, whole->height);
    EXPECT_EQ(differing_pixels(partial, *whole, 0), 0);
  }
}

// The changes a window sees, each against the frame before; a tile is 32 pixels.
inline std::vector<Step> scene_changes() {
  const auto tiles = [](int c0, int r0, int c1, int r1) { return PixelRect{c0 * 32, r0 * 32, c1 * 32, r1 * 32}; };
  return {
      {"the first frame", nullptr, Expect::Whole},
      {"the same scene finished anew", [](Look&, GlRenderer&) {}, Expect::Nothing},
      {"a glyph changed", [](Look& l, GlRenderer&) { l.glyph_changed = 5; }, Expect::Part, tiles(1, 0, 2, 2)},
      {"the cursor moved a cell", [](Look& l, GlRenderer&) { l.cursor = 4; }, Expect::Part, tiles(0, 0, 2, 1)},
      {"the cursor moved to the next line", [](Look& l, GlRenderer&) { l.cursor = 14; }, Expect::Part, tiles(0, 0, 2, 2)},
      {"a quad moved", [](Look& l, GlRenderer&) { l.box_x = 140; }, Expect::Part, tiles(3, 2, 8, 6)},
      {"a shadow's blur grew", [](Look& l, GlRenderer&) { l.blur = 8; }, Expect::Part, tiles(3, 2, 8, 7)},
      {"a primitive inserted at the front", [](Look& l, GlRenderer&) { l.front_quad = true; }, Expect::Part,
       tiles(7, 0, 8, 1)},
      {"a primitive removed", [](Look& l, GlRenderer&) { l.extra_quad = false; }, Expect::Part, tiles(6, 0, 8, 2)},
      {"a path changed colour", [](Look& l, GlRenderer&) { l.path_colour = 0x00ffff; }, Expect::Part, tiles(0, 6, 4, 8)},
      {"a path moved", [](Look& l, GlRenderer&) { l.path_x = 30; }, Expect::Part, tiles(0, 6, 4, 8)},
      {"a turned icon turned further", [](Look& l, GlRenderer&) { l.turn = 0.9f; }, Expect::Part, tiles(3, 5, 5, 8)},
      {"an underline became wavy", [](Look& l, GlRenderer&) { l.wavy = true; }, Expect::Part, tiles(0, 2, 4, 3)},
      {"a glyph's tile replaced in the atlas",
       [](Look& l, GlRenderer& r) {
         // The tile's key goes and another takes its place, alone on its shelf as the first was:
         // the same record, other pixels.
         GlAtlas& atlas = *r.sprite_atlas();
         atlas.remove(platform::atlas::SvgKey{"partial/c", Size<DevicePixels>{{8}, {30}}});
         static AtlasTile replaced;
         replaced = pattern_tile(atlas, "partial/d", 8, 30, 197);
         EXPECT_EQ(replaced, *l.glyph_tiles[2]);
         l.glyph_tiles[2] = &replaced;
       },
       Expect::Whole},
      {"after the replacement", [](Look& l, GlRenderer&) { l.cursor = 5; }, Expect::Part, tiles(0, 0, 2, 2)},
      {"a resize", [](Look&, GlRenderer& r) { r.update_drawable_size({{200}, {180}}); }, Expect::Whole},
      {"a smaller change after the resize", [](Look& l, GlRenderer&) { l.glyph_changed = 6; }, Expect::Part,
       tiles(1, 0, 3, 2)},
      {"a change of scale at the same size",
       [](Look& l, GlRenderer& r) {
         l.scale = 2;
         r.update_drawable_size({{200}, {180}});
       },
       Expect::Whole},
      {"a glyph changed at the new scale", [](Look& l, GlRenderer&) { l.glyph_changed = 1; }, Expect::Part,
       tiles(0, 0, 5, 3)},
      {"a transparency change", [](Look&, GlRenderer& r) { r.update_transparency(true); }, Expect::Whole},
      {"back to opaque, and a change", [](Look& l, GlRenderer& r) {
         r.update_transparency(false);
         l.cursor = 2;
       }, Expect::Whole},
  };
}

}  // namespace zoda_gl_changing_scenes
