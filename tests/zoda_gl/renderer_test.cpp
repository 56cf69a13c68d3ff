#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "tests/zoda_gl/fixture.h"
#include "zoda_gl/instance_buffer_pool.h"

namespace zoda_gl_test {

namespace ref = zoda_gl_reference;

const ::testing::Environment* const software_gl = ::testing::AddGlobalTestEnvironment(new SoftwareGl);

// The reference colour of one primitive drawn over black, inside its bounds and clip.
template <class F>
auto over_black(Rect bounds, Rect clip, F color) {
  return [=](float x, float y) -> std::optional<Pixel> {
    bool covered = ref::inside(bounds, x, y) && ref::inside(clip, x, y);
    // Pixels whose centre lies within half a pixel of an edge are left to the rasteriser.
    auto near_edge = [](Rect r, float x, float y) {
      return std::fabs(x - r.origin.x.value) < 0.51f || std::fabs(x - r.right().value) < 0.51f ||
             std::fabs(y - r.origin.y.value) < 0.51f || std::fabs(y - r.bottom().value) < 0.51f;
    };
    if (near_edge(bounds, x, y) || near_edge(clip, x, y)) return std::nullopt;
    return ref::to_pixel(covered ? ref::blend_over(black(), color(x, y)) : black());
  };
}

// The mean colour of a 5x5 block, which evens out the gradients' dithering noise.
template <class F>
Pixel block_mean(F pixel, int cx, int cy) {
  int r = 0, g = 0, b = 0;
  for (int y = cy - 2; y <= cy + 2; ++y) {
    for (int x = cx - 2; x <= cx + 2; ++x) {
      Pixel p = pixel(x, y);
      r += p.r, g += p.g, b += p.b;
    }
  }
  return {(r + 12) / 25, (g + 12) / 25, (b + 12) / 25, 255};
}

TEST_F(RendererTest, AnEmptySceneClearsToOpaqueOrTransparentBlack) {
  Scene scene;
  RgbaImage opaque = render(scene);
  EXPECT_EQ(describe(pixel_at(opaque, 0, 0)), "(0, 0, 0, 255)");
  EXPECT_EQ(describe(pixel_at(opaque, 255, 255)), "(0, 0, 0, 255)");
  renderer_->update_transparency(true);
  RgbaImage transparent = render(scene);
  renderer_->update_transparency(false);
  EXPECT_EQ(describe(pixel_at(transparent, 128, 128)), "(0, 0, 0, 0)");
}

TEST_F(RendererTest, ReadbackIsUpright) {
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 10, 5), rgb(0xff0000)));
  RgbaImage image = render(scene);
  EXPECT_EQ(describe(pixel_at(image, 0, 0)), "(255, 0, 0, 255)");
  EXPECT_EQ(describe(pixel_at(image, 9, 4)), "(255, 0, 0, 255)");
  EXPECT_EQ(describe(pixel_at(image, 0, 5)), "(0, 0, 0, 255)");
  EXPECT_EQ(describe(pixel_at(image, 0, 255)), "(0, 0, 0, 255)");
}

Quad with_border(Quad q, float width, Hsla color, float radius = 0) {
  q.border_widths = Edges<ScaledPixels>::all(ScaledPixels(width));
  q.border_color = color;
  q.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(radius));
  return q;
}

// The reference of quads drawn over black in their order; pixels near an edge are left to the
// rasteriser.
auto stacked_reference(const std::vector<Quad>& stack) {
  return [&stack](float x, float y) -> std::optional<Pixel> {
    Color below = black();
    for (const Quad& q : stack) {
      const Rect shown = q.bounds.intersect(q.content_mask.bounds);
      const bool edge = std::fabs(x - shown.origin.x.value) < 0.51f || std::fabs(x - shown.right().value) < 0.51f ||
                        std::fabs(y - shown.origin.y.value) < 0.51f || std::fabs(y - shown.bottom().value) < 0.51f;
      if (edge) return std::nullopt;
      if (ref::inside(shown, x, y)) below = ref::blend_over(below, ref::quad_color(q, x, y));
    }
    return ref::to_pixel(below);
  };
}

// Pixels of the quads drawn in one scene by `render` that differ from their stacked reference.
int stacked_mismatches(RgbaImage (*render)(Scene&), const std::vector<Quad>& stack, Rect area, const std::string& what) {
  Scene scene;
  for (const Quad& q : stack) scene.insert_primitive(q);
  RgbaImage image = render(scene);
  return mismatches(image, area, stacked_reference(stack), 2, what);
}

TEST_F(RendererTest, QuadsMatchTheReference) {
  Rect box = rect(40, 30, 120, 80);
  Quad uneven = quad(box, rgb(0x336699));
  uneven.border_widths = {ScaledPixels(1), ScaledPixels(6), ScaledPixels(3), ScaledPixels(0)};
  uneven.border_color = rgb(0xffcc00);
  uneven.corner_radii = {ScaledPixels(10), ScaledPixels(20), ScaledPixels(0), ScaledPixels(30)};
  Quad clipped = with_border(quad(box, rgb(0x00ff00)), 4, rgb(0x0000ff), 8);
  clipped.content_mask.bounds = rect(70, 50, 200, 30);
  Quad checker = quad(box, rgb(0xffffff));
  checker.background.tag = color::BackgroundTag::Checkerboard;
  checker.background.gradient_angle_or_pattern_height = 8;
  Quad slash = quad(box, rgb(0xff8800));
  slash.background.tag = color::BackgroundTag::PatternSlash;
  slash.background.gradient_angle_or_pattern_height = 2.0f * 65535 + 3 * 255;
  Quad dashed = with_border(quad(box, rgb(0x202020)), 4, rgb(0xffffff));
  dashed.border_style = scene::BorderStyle::Dashed;
  Quad dashed_rounded = with_border(quad(box, rgb(0x202020)), 3, rgb(0xff00ff), 16);
  dashed_rounded.border_style = scene::BorderStyle::Dashed;
  Quad dashed_uneven = uneven;
  dashed_uneven.border_style = scene::BorderStyle::Dashed;

  struct Case {
    const char* name;
    Quad quad;
  };
  const Case cases[] = {
      {"plain", quad(box, rgb(0xff0000))},
      {"half transparent", quad(box, hsla(0.3f, 0.8f, 0.5f, 0.5f))},
      {"rounded", with_border(quad(box, rgb(0xff0000)), 0, rgb(0), 12)},
      {"bordered", with_border(quad(box, rgb(0x00ff00)), 4, rgb(0x0000ff))},
      {"rounded outline", with_border(quad(box, color::transparent_black()), 2, rgb(0xffffff), 12)},
      {"uneven borders and radii", uneven},
      {"clipped", clipped},
      {"checkerboard", checker},
      {"slash pattern", slash},
      {"dashed", dashed},
      {"dashed rounded", dashed_rounded},
      {"dashed uneven", dashed_uneven},
  };
  for (const Case& c : cases) {
    Scene scene;
    scene.insert_primitive(c.quad);
    RgbaImage image = render(scene);
    Quad q = c.quad;
    EXPECT_EQ(mismatches(image, rect(30, 20, 140, 100),
                         over_black(q.bounds, q.content_mask.bounds, [q](float x, float y) { return ref::quad_color(q, x, y); }),
                         2, c.name),
              0);
  }
}

// One batch of quads of every kind, opaque and translucent, plain, rounded and bordered, dashed,
// stacked over one another: each is drawn in the scene's order with the same pixels as alone.
TEST_F(RendererTest, AMixedQuadBatchKeepsItsOrder) {
  Quad dashed = with_border(quad(rect(20, 100, 60, 40), rgb(0x202020)), 4, rgb(0xffffff));
  dashed.border_style = scene::BorderStyle::Dashed;
  Quad checker = quad(rect(150, 110, 40, 30), rgb(0xffffff));
  checker.background.tag = color::BackgroundTag::Checkerboard;
  checker.background.gradient_angle_or_pattern_height = 8;
  const std::vector<Quad> stack = {
      quad(rect(0, 0, 200, 150), rgb(0xff0000)),
      with_border(quad(rect(40, 30, 120, 80), rgb(0x00ff00)), 4, rgb(0x0000ff), 12),
      quad(rect(60, 50, 30, 20), rgb(0xffff00)),
      quad(rect(100, 40, 80, 60), hsla(0.6f, 0.5f, 0.5f, 0.5f)),
      dashed,
      quad(rect(30, 110, 20, 20), rgb(0x00ffff)),
      checker,
      quad(rect(10, 10, 30, 30), rgb(0xff00ff), rect(0, 0, 25, 25)),
  };
  EXPECT_EQ(stacked_mismatches(render, stack, rect(0, 0, 210, 160), "mixed batch"), 0);
}

// Rounded and bordered quads with one-colour fills, drawn as their interior and the frame around
// it: at fractional places, translucent (a pixel drawn twice or missed shows), with uneven sides,
// too small for an interior, clipped across the interior, and stacked so that a later quad's
// interior covers an earlier one's border.
TEST_F(RendererTest, FramedQuadsMatchTheReferenceWhereverTheyLie) {
  const Hsla translucent = hsla(0.6f, 0.7f, 0.5f, 0.5f);
  Quad uneven = with_border(quad(rect(130.3f, 10.6f, 90.2f, 70.9f), translucent), 0, rgb(0xffcc00));
  uneven.border_widths = {ScaledPixels(1), ScaledPixels(6.5f), ScaledPixels(3), ScaledPixels(0)};
  uneven.corner_radii = {ScaledPixels(10), ScaledPixels(20.5f), ScaledPixels(0), ScaledPixels(30)};
  Quad dashed = with_border(quad(rect(10.5f, 170.25f, 100, 60), translucent), 3, rgb(0xff00ff), 12);
  dashed.border_style = scene::BorderStyle::Dashed;
  struct Case {
    const char* name;
    std::vector<Quad> quads;
  };
  const Case cases[] = {
      {"rounded and bordered at fractional places",
       {with_border(quad(rect(10.25f, 10.5f, 100.5f, 60.75f), translucent), 1, rgb(0xffffff), 8),
        with_border(quad(rect(20.7f, 90.3f, 80.6f, 50.2f), rgb(0x336699)), 0, rgb(0), 12.5f),
        with_border(quad(rect(150.5f, 100.5f, 60, 40), translucent), 2.5f, rgb(0x00ff00)), uneven, dashed,
        with_border(quad(rect(150.5f, 170.5f, 70.5f, 70.5f), translucent), 4, rgb(0xffffff), 35.25f)}},
      {"too small for an interior",
       {with_border(quad(rect(20.5f, 20.5f, 9, 9), translucent), 1, rgb(0xffffff), 4),
        with_border(quad(rect(40.2f, 20.2f, 3.5f, 30), translucent), 1, rgb(0xffffff), 1),
        with_border(quad(rect(10.5f, 80.25f, 240, 20.5f), translucent), 1, rgb(0xffffff), 10.5f),
        with_border(quad(rect(60.5f, 120.5f, 24, 200), translucent), 12, rgb(0xffffff))}},
      {"clipped across the interior",
       {with_border(quad(rect(20, 20, 200, 200), translucent, rect(60.5f, 0, 100, 120.5f)), 3, rgb(0xffffff), 16)}},
      {"stacked",
       {with_border(quad(rect(20, 20, 120, 120), rgb(0x00ff00)), 6, rgb(0x0000ff), 16),
        with_border(quad(rect(60.5f, 60.5f, 120, 120), translucent), 6, rgb(0xff0000), 16),
        with_border(quad(rect(100.5f, 100.5f, 120, 120), rgb(0x808000)), 2, rgb(0xffffff), 8)}},
  };
  for (const Case& c : cases) EXPECT_EQ(stacked_mismatches(render, c.quads, rect(0, 0, 256, 256), c.name), 0);
}

// Opaque quads that later opaque quads cover entirely may be left out; one that shows anywhere,
// through a gap, a translucent cover or a cover drawn before it, keeps its pixels.
TEST_F(RendererTest, OpaqueQuadsShowWhereverLaterOnesLeaveThemUncovered) {
  const Hsla window = rgb(0x204080), pane = rgb(0x102030), translucent = hsla(0.1f, 0.8f, 0.5f, 0.5f);
  const auto tiles = [&](float gap) {
    return std::vector<Quad>{quad(rect(0, 0, 128, 128), pane), quad(rect(128 + gap, 0, 128 - gap, 128), pane),
                             quad(rect(0, 128, 128, 128), pane), quad(rect(128, 128, 128, 128), pane)};
  };
  const auto with = [](std::vector<Quad> below, std::vector<Quad> above) {
    below.insert(below.end(), above.begin(), above.end());
    return below;
  };
  std::vector<Quad> translucent_tile = tiles(0);
  translucent_tile[3] = quad(rect(128, 128, 128, 128), translucent);
  struct Case {
    const char* name;
    std::vector<Quad> quads;
  };
  const Case cases[] = {
      {"tiled over, with a stripe between", with({quad(rect(0, 0, 256, 256), window), quad(rect(100, 20, 50, 200), translucent)}, tiles(0))},
      {"a gap between tiles", with({quad(rect(0, 0, 256, 256), window)}, tiles(3))},
      {"a translucent tile", with({quad(rect(0, 0, 256, 256), window)}, translucent_tile)},
      {"the cover drawn first", with(tiles(0), {quad(rect(0, 0, 256, 256), window)})},
      {"a cover clipped short", with({quad(rect(0, 0, 256, 256), window)},
                                     {quad(rect(0, 0, 256, 256), pane, rect(0, 0, 256, 200)),
                                      quad(rect(0, 200, 256, 20), translucent)})},
      {"covered twice over", with({quad(rect(0, 0, 256, 256), window), quad(rect(20, 20, 100, 100), pane)},
                                  with(tiles(0), {quad(rect(0, 0, 256, 256), translucent)}))},
  };
  for (const Case& c : cases) EXPECT_EQ(stacked_mismatches(render, c.quads, rect(0, 0, 256, 256), c.name), 0);
}

// Opaque plain quads, drawn as rectangles, store the 8-bit colour every other program stores for
// the same colour: half and three quarters of a step past each 8-bit step, and in every sixth of
// the hue circle. The plain quads keep tiles of their own; a quad with rounded corners of the same
// colour, drawn by the general program, is the reference.
TEST_F(RendererTest, OpaquePlainQuadsStoreTheColoursOfTheGeneralProgram) {
  std::vector<Hsla> colours;
  for (int step = 0; step < 256; ++step) {
    for (const float part : {0.5f, 0.75f}) colours.push_back(hsla(0, 0, std::min(1.f, (float(step) + part) / 255.f), 1));
  }
  for (const float hue : {0.f, 0.08f, 1.f / 6, 0.45f, 0.58f, 2.f / 3, 0.75f, 0.93f}) {
    for (const float lightness : {0.3f, 0.55f, 0.8f}) colours.push_back(hsla(hue, 0.7f, lightness, 1));
  }
  constexpr int per_row = 51;
  const auto place = [](size_t i) { return std::pair{1 + 5 * int(i % per_row), 1 + 5 * int(i / per_row)}; };
  Scene scene;
  for (size_t i = 0; i < colours.size(); ++i) {
    const auto [x, y] = place(i);
    ASSERT_LT(y + 4, 64);  // the first row of tiles, away from the reference quads
    scene.insert_primitive(quad(rect(float(x), float(y), 4, 4), colours[i]));
    Quad rounded = quad(rect(float(x), float(128 + y), 4, 4), colours[i]);
    rounded.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(1));
    scene.insert_primitive(rounded);
  }
  RgbaImage image = render(scene);
  for (size_t i = 0; i < colours.size(); ++i) {
    const auto [x, y] = place(i);
    EXPECT_EQ(describe(pixel_at(image, x + 2, y + 2)), describe(pixel_at(image, x + 2, 128 + y + 2))) << "colour " << i;
  }
}

TEST_F(RendererTest, DashedSidesStartAndEndWithADash) {
  // A side of 4.5 border widths keeps a dash at each end with a shortened gap; one of 4 widths
  // or less is solid.
  Quad q = with_border(quad(rect(20, 20, 18, 100), rgb(0x000000)), 4, rgb(0xffffff));
  q.border_style = scene::BorderStyle::Dashed;
  Quad solid = with_border(quad(rect(80, 20, 16, 100), rgb(0x000000)), 4, rgb(0xffffff));
  solid.border_style = scene::BorderStyle::Dashed;
  Scene scene;
  scene.insert_primitive(q);
  scene.insert_primitive(solid);
  RgbaImage image = render(scene);
  auto white = [&](int x, int y) { return pixel_at(image, x, y).r > 200; };
  EXPECT_TRUE(white(21, 21));   // the top side begins with a dash
  EXPECT_TRUE(white(36, 21));   // and ends with one
  EXPECT_FALSE(white(29, 21));  // the shortened gap between them
  for (int x = 81; x < 95; ++x) EXPECT_TRUE(white(x, 21)) << x;  // solid along a short side
  EXPECT_FALSE(white(88, 60));
}

TEST_F(RendererTest, GradientsMatchTheReferenceInSrgbAndOklab) {
  Rect box = rect(20, 20, 200, 100);
  for (auto space : {color::ColorSpace::Srgb, color::ColorSpace::Oklab}) {
    for (float angle : {90.0f, 180.0f, 45.0f}) {
      Quad q = quad(box, rgb(0));
      q.background.tag = color::BackgroundTag::LinearGradient;
      q.background.color_space = space;
      q.background.gradient_angle_or_pattern_height = angle;
      q.background.colors[0] = {rgb(0xff0000), 0.2f};
      q.background.colors[1] = {rgb(0x0000ff), 0.8f};
      Scene scene;
      scene.insert_primitive(q);
      RgbaImage image = render(scene);
      std::string name = std::string(space == color::ColorSpace::Oklab ? "Oklab" : "sRGB") + " at " + std::to_string(angle);
      for (int y = 30; y <= 110; y += 20) {
        for (int x = 30; x <= 210; x += 20) {
          Pixel got = block_mean([&](int px, int py) { return pixel_at(image, px, py); }, x, y);
          Pixel want = block_mean([&](int px, int py) { return ref::to_pixel(ref::fill_color(q.background, px + 0.5f, py + 0.5f, box)); }, x, y);
          EXPECT_TRUE(near(got, want, 2)) << name << " at (" << x << ", " << y << "): " << describe(got) << " vs " << describe(want);
        }
      }
      if (angle == 90) {  // left to right: the stops' colours at the ends
        Pixel left = block_mean([&](int px, int py) { return pixel_at(image, px, py); }, 25, 70);
        Pixel right = block_mean([&](int px, int py) { return pixel_at(image, px, py); }, 214, 70);
        EXPECT_TRUE(near(left, {255, 0, 0, 255}, 2)) << name << " " << describe(left);
        EXPECT_TRUE(near(right, {0, 0, 255, 255}, 2)) << name << " " << describe(right);
      }
    }
  }
}

TEST_F(RendererTest, ShadowsMatchTheReference) {
  scene::Shadow drop;
  drop.blur_radius = ScaledPixels(10);
  drop.bounds = rect(60, 60, 100, 60);
  drop.element_bounds = drop.bounds;
  drop.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(6));
  drop.content_mask.bounds = whole;
  drop.color = rgb(0xffffff);
  scene::Shadow hard = drop;
  hard.blur_radius = ScaledPixels(0);
  scene::Shadow inset = drop;
  inset.inset = 1;
  inset.bounds = rect(70, 70, 100, 60);  // offset by (10, 10) inside the element
  inset.element_corner_radii = Corners<ScaledPixels>::all(ScaledPixels(10));
  scene::Shadow clipped = drop;
  clipped.content_mask.bounds = rect(0, 0, 110, 256);

  for (const scene::Shadow& s : {drop, hard, inset, clipped}) {
    Scene scene;
    scene.insert_primitive(s);
    RgbaImage image = render(scene);
    Rect covered = s.inset ? s.element_bounds
                           : rect(s.bounds.origin.x.value - 30, s.bounds.origin.y.value - 30, s.bounds.size.width.value + 60,
                                  s.bounds.size.height.value + 60);
    EXPECT_EQ(mismatches(image, rect(20, 20, 200, 150),
                         over_black(covered, s.content_mask.bounds, [s](float x, float y) { return ref::shadow_color(s, x, y); }),
                         2, s.inset ? "inset" : "drop"),
              0);
    if (s.inset) {
      // Never outside the element's rounded box.
      int outside_lit = 0;
      for (int y = 20; y < 170; ++y) {
        for (int x = 20; x < 220; ++x) {
          if (ref::quad_sdf(x + 0.5f, y + 0.5f, s.element_bounds, s.element_corner_radii) > 0.5f && pixel_at(image, x, y).r > 0) {
            ++outside_lit;
          }
        }
      }
      EXPECT_EQ(outside_lit, 0);
    }
  }
}

TEST_F(RendererTest, UnderlinesStraightAndWavy) {
  Underline straight;
  straight.bounds = rect(20, 20, 100, 2);
  straight.content_mask.bounds = whole;
  straight.color = rgb(0x0000ff);
  straight.thickness = ScaledPixels(2);
  Underline wavy = straight;
  wavy.bounds = rect(20, 60, 150, 12);
  wavy.thickness = ScaledPixels(2);
  wavy.wavy = 1;
  wavy.color = rgb(0xffffff);
  for (const Underline& u : {straight, wavy}) {
    Scene scene;
    scene.insert_primitive(u);
    RgbaImage image = render(scene);
    EXPECT_EQ(mismatches(image, rect(10, 10, 200, 80),
                         over_black(u.bounds, u.content_mask.bounds, [u](float x, float y) { return ref::underline_color(u, x, y); }),
                         2, u.wavy ? "wavy" : "straight"),
              0);
  }
}

// A 16x16 coverage tile: every pixel 255, or a ramp along x.
AtlasTile coverage_tile(GlAtlas& atlas, const char* name, bool ramp) {
  Size<DevicePixels> size{{16}, {16}};
  auto tile = atlas.get_or_insert_with(platform::atlas::SvgKey{name, size}, [&] {
    std::vector<uint8_t> bytes(256, 255);
    if (ramp) {
      for (int i = 0; i < 256; ++i) bytes[size_t(i)] = uint8_t((i % 16) * 17);
    }
    return platform::atlas::AtlasBuildResult(AtlasPixels{size, std::move(bytes)});
  });
  EXPECT_TRUE(tile && *tile);
  return tile && *tile ? **tile : AtlasTile{};
}

// A coverage tile of the given size whose texels all differ from their neighbours, none empty
// (so a pixel that reads a wrong texel shows it).
AtlasTile noise_tile(GlAtlas& atlas, const char* name, int width, int height) {
  Size<DevicePixels> size{{width}, {height}};
  auto tile = atlas.get_or_insert_with(platform::atlas::SvgKey{name, size}, [&] {
    std::vector<uint8_t> bytes(size_t(width * height));
    for (int i = 0; i < width * height; ++i) bytes[size_t(i)] = uint8_t(1 + ((i % width) * 37 + (i / width) * 101) % 255);
    return platform::atlas::AtlasBuildResult(AtlasPixels{size, std::move(bytes)});
  });
  EXPECT_TRUE(tile && *tile);
  return tile && *tile ? **tile : AtlasTile{};
}

// One sprite off whole pixels makes its whole batch filter its tiles: what the drawing of
// whole-pixel glyphs is compared against.
void add_off_grid_sprite(Scene& scene, Rect bounds, const AtlasTile& tile, Hsla color) {
  MonochromeSprite off;
  off.bounds = bounds;
  off.content_mask.bounds = whole;
  off.color = color;
  off.tile = tile;
  scene.insert_primitive(off);
}

TEST_F(RendererTest, MonochromeCoverageReachesTheShaderAsAlpha) {
  AtlasTile ramp = coverage_tile(*renderer_->sprite_atlas(), "test/ramp", true);
  MonochromeSprite sprite;
  sprite.bounds = rect(32, 32, 16, 16);
  sprite.content_mask.bounds = whole;
  sprite.color = rgb(0xffffff);
  sprite.tile = ramp;
  Scene scene;
  scene.insert_primitive(sprite);
  RgbaImage image = render(scene);
  for (int i = 0; i < 16; ++i) {
    Pixel p = pixel_at(image, 32 + i, 40);
    EXPECT_NEAR(p.r, i * 17, 1) << i;
    EXPECT_EQ(p.r, p.b);
  }
}

// Untransformed sprites at whole pixels, the size of their tiles, read their texels directly: the
// same pixels as when a sprite elsewhere in the batch makes the whole batch filter its tiles.
TEST_F(RendererTest, WholePixelSpritesDrawTheSamePixelsAsFilteredOnes) {
  Size<DevicePixels> size{{16}, {16}};
  auto made = renderer_->sprite_atlas()->get_or_insert_with(platform::atlas::SvgKey{"test/noise", size}, [&] {
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[size_t(i)] = uint8_t((i % 16) * 37 + (i / 16) * 101);
    return platform::atlas::AtlasBuildResult(AtlasPixels{size, std::move(bytes)});
  });
  ASSERT_TRUE(made && *made);
  const auto sprite = [&](float x, float y, Rect mask) {
    MonochromeSprite s;
    s.bounds = rect(x, y, 16, 16);
    s.content_mask.bounds = mask;
    s.color = hsla(0.3f, 0.7f, 0.6f, 0.9f);
    s.tile = **made;
    return s;
  };
  // Masks cut the sprites on every side, at whole, half and quarter pixels, leave them nothing or
  // hold them exactly.
  const std::vector<MonochromeSprite> aligned = {sprite(10, 10, whole),
                                                 sprite(40, 12, whole),
                                                 sprite(70, 30, rect(74.5f, 0, 100, 38.5f)),
                                                 sprite(30, 60, whole),
                                                 sprite(60, 60, rect(63, 64, 9, 7)),
                                                 sprite(90, 60, rect(92.25f, 61.75f, 10.5f, 11.25f)),
                                                 sprite(10, 90, rect(13.5f, 93.5f, 7.5f, 8)),
                                                 sprite(40, 90, rect(44.75f, 93.25f, 4.5f, 0.5f)),
                                                 sprite(70, 90, rect(70.6f, 90.6f, 0.5f, 0.5f)),
                                                 sprite(100, 90, rect(0, 0, 100, 200)),
                                                 sprite(100, 30, rect(100, 30, 16, 16)),
                                                 sprite(70, 10, rect(0, 0, 80.5f, 200)),
                                                 sprite(100, 10, rect(0, 0, 200, 21.5f))};
  Scene alone;
  for (const MonochromeSprite& s : aligned) alone.insert_primitive(s);
  Scene beside;
  for (const MonochromeSprite& s : aligned) beside.insert_primitive(s);
  beside.insert_primitive(sprite(200.5f, 200.5f, whole));
  RgbaImage direct = render(alone);
  RgbaImage filtered = render(beside);
  EXPECT_EQ(mismatches(direct, rect(0, 0, 128, 128), [&](float x, float y) -> std::optional<Pixel> {
              return pixel_at(filtered, int(x), int(y));
            }, 0, "whole-pixel sprites"),
            0);
  EXPECT_NE(pixel_at(filtered, 208, 208).g, 0);  // the sprite beside them is drawn
}

// Lines of text drawn texel for pixel: each glyph keeps the pixels it gives alone, in order,
// whatever the glyphs' gaps, heights, overlaps, masks and colours, however a line is drawn.
// Each layout is compared with the same glyphs filtered one by one (a sprite off whole pixels in
// the batch makes it filter every tile).
TEST_F(RendererTest, LinesOfWholePixelGlyphsDrawWhatTheirGlyphsDrawOneByOne) {
  GlAtlas& atlas = *renderer_->sprite_atlas();
  const AtlasTile cell = noise_tile(atlas, "test/cell", 8, 16);
  const AtlasTile tall = noise_tile(atlas, "test/tall", 8, 24);
  const AtlasTile wide = noise_tile(atlas, "test/wide", 14, 10);
  const Hsla ink = hsla(0.3f, 0.7f, 0.6f, 0.9f), other = hsla(0.9f, 0.8f, 0.5f, 0.7f);
  struct Glyph {
    float x, y;
    const AtlasTile* tile;
    Hsla color;
    Rect mask = whole;
  };
  const auto line = [&](float x, float y, int n, float step, Hsla color) {
    std::vector<Glyph> glyphs;
    for (int i = 0; i < n; ++i) glyphs.push_back({x + step * float(i), y, &cell, color});
    return glyphs;
  };
  const auto joined = [](std::vector<Glyph> a, const std::vector<Glyph>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::pair<std::string, std::vector<Glyph>>> layouts = {
      {"a line without gaps", line(4, 10, 12, 8, ink)},
      {"gaps of a pixel, a cell and beyond a strip's widest",
       {{4, 10, &cell, ink}, {13, 10, &cell, ink}, {29, 10, &cell, ink}, {100, 10, &cell, ink}, {108, 10, &cell, ink}}},
      {"glyphs of other heights and places in one row",
       {{4, 20, &cell, ink}, {12, 16, &tall, ink}, {20, 24, &wide, ink}, {34, 18, &cell, ink}, {42, 30, &cell, ink}}},
      {"rows that overlap by some pixels", joined(line(4, 10, 6, 8, ink), line(4, 20, 6, 8, ink))},
      {"glyphs each overlapping the one before it", {{4, 10, &cell, ink}, {10, 12, &cell, ink}, {17, 10, &cell, ink}}},
      {"glyphs going back over earlier ones",
       {{20, 10, &cell, ink}, {28, 10, &cell, ink}, {4, 12, &wide, ink}, {36, 10, &cell, other}, {30, 14, &cell, ink}}},
      {"colours changing along a line",
       {{4, 10, &cell, ink}, {12, 10, &cell, other}, {20, 10, &cell, other}, {28, 10, &cell, ink},
        {36, 10, &cell, hsla(0.3f, 0.7f, 0.6f, 0.5f)}}},
      {"masks cutting glyphs in the middle of a line",
       {{4, 10, &cell, ink}, {12, 10, &cell, ink, rect(14.5f, 0, 100, 200)}, {20, 10, &cell, ink, rect(0, 13, 200, 7.5f)},
        {28, 10, &cell, ink, rect(0, 0, 0.2f, 0.2f)}, {36, 10, &tall, ink, rect(36, 4, 5, 20)}, {44, 10, &cell, ink}}},
  };
  for (const auto& [what, glyphs] : layouts) {
    Scene aligned, filtered;
    for (const Glyph& g : glyphs) {
      MonochromeSprite s;
      s.bounds = rect(g.x, g.y, float(g.tile->bounds.size.width.value), float(g.tile->bounds.size.height.value));
      s.content_mask.bounds = g.mask;
      s.color = g.color;
      s.tile = *g.tile;
      aligned.insert_primitive(s);
      filtered.insert_primitive(s);
    }
    add_off_grid_sprite(filtered, rect(200.5f, 200.5f, 8, 16), cell, ink);
    RgbaImage direct = render(aligned);
    RgbaImage one_by_one = render(filtered);
    EXPECT_EQ(mismatches(direct, rect(0, 0, 128, 64), [&](float x, float y) -> std::optional<Pixel> {
                return pixel_at(one_by_one, int(x), int(y));
              }, 0, what),
              0)
        << what;
  }
}

// Glyphs whose colours are all opaque may be shaded in 8 bits where a tile holds nothing else:
// they keep the pixels filtering gives them, in every colour (half and three quarters of an 8-bit
// step past a step included), over each other, beside other glyphs and cut by masks.
TEST_F(RendererTest, WholePixelGlyphsInOpaqueColoursDrawWhatFilteredOnesDraw) {
  GlAtlas& atlas = *renderer_->sprite_atlas();
  const AtlasTile cell = noise_tile(atlas, "test/cell", 8, 16);
  const AtlasTile wide = noise_tile(atlas, "test/wide", 14, 10);
  std::vector<Hsla> colours;
  for (const int step : {0, 1, 50, 127, 128, 200, 254}) {
    for (const float part : {0.5f, 0.75f}) colours.push_back(hsla(0, 0, (float(step) + part) / 255.f, 1));
  }
  for (const float hue : {0.f, 0.08f, 1.f / 6, 0.45f, 0.58f, 2.f / 3, 0.75f, 0.93f}) {
    for (const float lightness : {0.3f, 0.55f, 0.8f}) colours.push_back(hsla(hue, 0.7f, lightness, 1));
  }
  colours.push_back(hsla(0, 0, 1, 1));
  Scene aligned, filtered;
  const auto add = [&](float x, float y, const AtlasTile& tile, Hsla color, Rect mask) {
    MonochromeSprite s;
    s.bounds = rect(x, y, float(tile.bounds.size.width.value), float(tile.bounds.size.height.value));
    s.content_mask.bounds = mask;
    s.color = color;
    s.tile = tile;
    aligned.insert_primitive(s);
    filtered.insert_primitive(s);
  };
  for (size_t i = 0; i < 240; ++i) {
    const float x = float(8 * (i % 30)), y = float(16 * (i / 30));
    add(x, y, cell, colours[i % colours.size()], i % 7 == 3 ? rect(x + 2.5f, y, 4, 11.5f) : whole);
  }
  for (size_t i = 0; i < 12; ++i) add(float(3 + 19 * i), float(5 + 11 * i), wide, colours[(i * 5) % colours.size()], whole);
  add_off_grid_sprite(filtered, rect(250.5f, 250.5f, 4, 4), cell, colours[0]);
  // Filtered first, so the tiles are in the atlas before the frame that may shade them in 8 bits.
  RgbaImage one_by_one = render(filtered);
  RgbaImage direct = render(aligned);
  EXPECT_EQ(mismatches(direct, rect(0, 0, 240, 128), [&](float x, float y) -> std::optional<Pixel> {
              return pixel_at(one_by_one, int(x), int(y));
            }, 0, "opaque glyphs"),
            0);
}

// A batch of more glyphs than one draw takes is drawn in several: every glyph of every draw, the
// first and last of each included, keeps its place, texels and colour.
TEST_F(RendererTest, GlyphBatchesLongerThanOneDrawKeepEveryGlyph) {
  GlAtlas& atlas = *renderer_->sprite_atlas();
  const AtlasTile dot = noise_tile(atlas, "test/dot", 4, 4);
  const Hsla colours[] = {hsla(0.3f, 0.7f, 0.6f, 1), hsla(0.9f, 0.8f, 0.5f, 0.7f), hsla(0.6f, 0.5f, 0.5f, 1)};
  // 1,500 glyphs on a grid of 50 a row, each colour for a run of glyphs that crosses rows.
  Scene aligned, filtered;
  for (int i = 0; i < 1500; ++i) {
    MonochromeSprite s;
    s.bounds = rect(float(3 + 5 * (i % 50)), float(3 + 5 * (i / 50)), 4, 4);
    s.content_mask.bounds = whole;
    s.color = colours[(i / 37) % 3];
    s.tile = dot;
    aligned.insert_primitive(s);
    filtered.insert_primitive(s);
  }
  add_off_grid_sprite(filtered, rect(250.5f, 250.5f, 4, 4), dot, colours[0]);
  RgbaImage direct = render(aligned);
  RgbaImage one_by_one = render(filtered);
  EXPECT_EQ(mismatches(direct, rect(0, 0, 256, 160), [&](float x, float y) -> std::optional<Pixel> {
              return pixel_at(one_by_one, int(x), int(y));
            }, 0, "1,500 glyphs"),
            0);
  EXPECT_NE(pixel_at(direct, 3 + 5 * 49 + 1, 3 + 5 * 29 + 1).g, 0);  // the last glyph is drawn
}

// Glyphs take their colours converted before they reach the GPU, quads convert theirs in the
// shader: a glyph that covers its pixels wholly draws them as a quad of its colour does, in every
// sixth of the hue circle and at its edges, whether its batch reads texels or filters them.
TEST_F(RendererTest, GlyphsDrawTheColoursQuadsOfTheSameColourDraw) {
  AtlasTile full = coverage_tile(*renderer_->sprite_atlas(), "test/full", false);
  const std::vector<Hsla> colours = {
      hsla(0, 0.9f, 0.5f, 1),         hsla(0.08f, 0.7f, 0.3f, 1),      hsla(1.f / 6, 0.8f, 0.6f, 1),
      hsla(0.25f, 0.6f, 0.45f, 0.8f), hsla(1.f / 3, 0.5f, 0.7f, 1),    hsla(0.45f, 1, 0.5f, 0.6f),
      hsla(0.5f, 0.4f, 0.2f, 1),      hsla(0.58f, 0.9f, 0.8f, 1),      hsla(2.f / 3, 0.7f, 0.5f, 0.9f),
      hsla(0.75f, 0.3f, 0.6f, 1),     hsla(5.f / 6, 0.8f, 0.4f, 1),    hsla(0.93f, 0.6f, 0.55f, 0.7f),
      hsla(1, 0.9f, 0.5f, 1),         hsla(0.4f, 0, 0.35f, 1)};
  for (const bool filtered : {false, true}) {
    Scene scene;
    for (size_t i = 0; i < colours.size(); ++i) {
      const float x = 4 + 18 * float(i % 7), y = 4 + 40 * float(i / 7);
      MonochromeSprite glyph;
      glyph.bounds = rect(x, y, 16, 16);
      glyph.content_mask.bounds = whole;
      glyph.color = colours[i];
      glyph.tile = full;
      scene.insert_primitive(glyph);
      scene.insert_primitive(quad(rect(x, y + 18, 16, 16), colours[i]));
    }
    if (filtered) {  // one sprite off whole pixels makes the whole batch filter its tiles
      add_off_grid_sprite(scene, rect(200.5f, 200.5f, 16, 16), full, rgb(0xffffff));
    }
    RgbaImage image = render(scene);
    for (size_t i = 0; i < colours.size(); ++i) {
      const int x = 4 + 18 * int(i % 7) + 8, y = 4 + 40 * int(i / 7) + 8;
      EXPECT_EQ(describe(pixel_at(image, x, y)), describe(pixel_at(image, x, y + 18)))
          << "colour " << i << (filtered ? ", filtered" : ", texel for pixel");
    }
  }
}

TEST_F(RendererTest, RotatedMonochromeSpritesAreClippedInWindowSpace) {
  AtlasTile full = coverage_tile(*renderer_->sprite_atlas(), "test/full", false);
  MonochromeSprite sprite;
  sprite.bounds = rect(100, 100, 64, 32);  // the tile stretched over 64x32
  sprite.content_mask.bounds = rect(90, 60, 60, 200);
  sprite.color = rgb(0x00ff00);
  sprite.tile = full;
  // A quarter of a turn about the sprite's centre (132, 116).
  float turn = std::numbers::pi_v<float> / 6;
  sprite.transformation = TransformationMatrix::unit()
                              .translate({ScaledPixels(132), ScaledPixels(116)})
                              .rotate(turn)
                              .translate({ScaledPixels(-132), ScaledPixels(-116)});
  Scene scene;
  scene.insert_primitive(sprite);
  RgbaImage image = render(scene);

  TransformationMatrix inverse = TransformationMatrix::unit()
                                     .translate({ScaledPixels(132), ScaledPixels(116)})
                                     .rotate(-turn)
                                     .translate({ScaledPixels(-132), ScaledPixels(-116)});
  int bad = 0, lit = 0;
  for (int y = 40; y < 200; ++y) {
    for (int x = 60; x < 200; ++x) {
      float cx = x + 0.5f, cy = y + 0.5f;
      Point<ScaledPixels> p = inverse.apply({ScaledPixels(cx), ScaledPixels(cy)});
      float dx = std::min(std::fabs(p.x.value - 100), std::fabs(p.x.value - 164));
      float dy = std::min(std::fabs(p.y.value - 100), std::fabs(p.y.value - 132));
      float dm = std::min(std::fabs(cx - 90), std::fabs(cx - 150));
      if (dx < 1 || dy < 1 || dm < 1) continue;  // the cut's own pixels go either way
      bool in_sprite = p.x.value > 100 && p.x.value < 164 && p.y.value > 100 && p.y.value < 132;
      bool want = in_sprite && cx > 90 && cx < 150;
      bool got = pixel_at(image, x, y).g > 128;
      lit += got;
      if (got != want && ++bad <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << (got ? "drawn" : "not drawn");
    }
  }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(lit, 500);
}

TEST_F(RendererTest, PolychromeSpritesGrayscaleOpacityAndRoundedCut) {
  Size<DevicePixels> size{{16}, {16}};
  auto tile = renderer_->sprite_atlas()->get_or_insert_with(platform::atlas::ImageKey{77, 0}, [&] {
    std::vector<uint8_t> bgra;
    for (int i = 0; i < 256; ++i) bgra.insert(bgra.end(), {0xff, 0x80, 0x00, 0xff});  // rgb(0, 128, 255)
    return platform::atlas::AtlasBuildResult(AtlasPixels{size, std::move(bgra)});
  });
  ASSERT_TRUE(tile && *tile);
  struct Case {
    const char* name;
    bool grayscale;
    float opacity;
    float radius;
  };
  for (const Case& c : {Case{"plain", false, 1, 0}, Case{"grayscale", true, 1, 0}, Case{"half opaque", false, 0.5f, 0},
                        Case{"rounded", false, 1, 6}}) {
    PolychromeSprite sprite;
    sprite.bounds = rect(50, 50, 16, 16);
    sprite.content_mask.bounds = whole;
    sprite.tile = **tile;
    sprite.grayscale = c.grayscale;
    sprite.opacity = c.opacity;
    sprite.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(c.radius));
    Scene scene;
    scene.insert_primitive(sprite);
    RgbaImage image = render(scene);
    auto expected = [&](float x, float y) {
      Color color{0, 128.0f / 255, 1, 1};
      if (c.grayscale) color.r = color.g = color.b = 0.7152f * color.g + 0.0722f * color.b;
      color.a = c.opacity * std::clamp(0.5f - ref::quad_sdf(x, y, sprite.bounds, sprite.corner_radii), 0.0f, 1.0f);
      return color;
    };
    EXPECT_EQ(mismatches(image, rect(40, 40, 40, 40), over_black(sprite.bounds, whole, expected), 2, c.name), 0);
  }
}

// Pictures stretched far beyond their size, tiny ones among them, in an atlas where other
// pictures touch them: filtering blends only their own texels, so the pixels outside the band
// between the outer texel centres are exactly the picture's edge colours, and the band holds
// mixes of its own texels alone.
TEST_F(RendererTest, StretchedPicturesShowOnlyTheirOwnTexels) {
  GlAtlas& atlas = *renderer_->sprite_atlas();
  std::vector<platform::atlas::ImageKey> keys;
  auto picture = [&](int width, int height, std::vector<uint32_t> colours) {
    keys.push_back(platform::atlas::ImageKey{0x660000 + keys.size(), 0});
    auto tile = atlas.get_or_insert_with(keys.back(), [&] {
      std::vector<uint8_t> bgra;
      for (uint32_t c : colours) bgra.insert(bgra.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0xff});
      return platform::atlas::AtlasBuildResult(AtlasPixels{{{width}, {height}}, std::move(bgra)});
    });
    EXPECT_TRUE(tile && *tile);
    return tile && *tile ? **tile : AtlasTile{};
  };
  auto touches = [](const AtlasTile& a, const AtlasTile& b) {
    return a.texture_id == b.texture_id && a.bounds.origin.y == b.bounds.origin.y &&
           (a.bounds.origin.x.value + a.bounds.size.width.value == b.bounds.origin.x.value ||
            b.bounds.origin.x.value + b.bounds.size.width.value == a.bounds.origin.x.value);
  };
  // Each picture laid between two white ones in the same row of the atlas.
  AtlasTile before_dot = picture(3, 1, std::vector<uint32_t>(3, 0xffffff));
  AtlasTile dot = picture(1, 1, {0x00ff00});
  AtlasTile after_dot = picture(3, 1, std::vector<uint32_t>(3, 0xffffff));
  AtlasTile before_square = picture(3, 2, std::vector<uint32_t>(6, 0xffffff));
  const std::vector<uint32_t> square_colours = {0xff0000, 0x0000ff, 0xffff00, 0xff00ff};
  AtlasTile square = picture(2, 2, square_colours);
  AtlasTile after_square = picture(3, 2, std::vector<uint32_t>(6, 0xffffff));
  EXPECT_TRUE(touches(before_dot, dot) || touches(dot, after_dot));
  EXPECT_TRUE(touches(before_square, square) || touches(square, after_square));

  struct Case {
    const char* name;
    AtlasTile tile;
    Rect bounds;
    int width, height;
    std::vector<uint32_t> colours;
  };
  for (const Case& c : {Case{"1x1", dot, rect(10, 10, 64, 32), 1, 1, {0x00ff00}},
                        Case{"1x1 off whole pixels", dot, rect(90.3f, 10.6f, 40.4f, 17.8f), 1, 1, {0x00ff00}},
                        Case{"2x2", square, rect(10, 60, 96, 64), 2, 2, square_colours},
                        Case{"2x2 off whole pixels", square, rect(120.25f, 60.5f, 70.5f, 50.25f), 2, 2, square_colours}}) {
    PolychromeSprite sprite;
    sprite.bounds = c.bounds;
    sprite.content_mask.bounds = whole;
    sprite.tile = c.tile;
    Scene scene;
    scene.insert_primitive(sprite);
    RgbaImage image = render(scene);
    // The colour at a pixel centre: bilinear between the texel centres, held beyond the outer ones.
    auto channel = [&](int i, int x, int y) { return float((c.colours[size_t(y * c.width + x)] >> (16 - 8 * i)) & 0xff); };
    auto expected = [&](float x, float y, bool& exact) {
      float u = std::clamp((x - c.bounds.origin.x.value) / c.bounds.size.width.value * c.width - 0.5f, 0.0f, c.width - 1.0f);
      float v = std::clamp((y - c.bounds.origin.y.value) / c.bounds.size.height.value * c.height - 0.5f, 0.0f, c.height - 1.0f);
      exact = (u == 0 || u == c.width - 1.0f) && (v == 0 || v == c.height - 1.0f);
      int x0 = int(u), y0 = int(v), x1 = std::min(x0 + 1, c.width - 1), y1 = std::min(y0 + 1, c.height - 1);
      float fx = u - x0, fy = v - y0;
      Pixel p{0, 0, 0, 255};
      int* out[3] = {&p.r, &p.g, &p.b};
      for (int i = 0; i < 3; ++i) {
        float top = channel(i, x0, y0) * (1 - fx) + channel(i, x1, y0) * fx;
        float bottom = channel(i, x0, y1) * (1 - fx) + channel(i, x1, y1) * fx;
        *out[i] = int(std::lround(top * (1 - fy) + bottom * fy));
      }
      return p;
    };
    int bad = 0, checked = 0;
    for (int y = int(std::ceil(c.bounds.origin.y.value)); y < int(c.bounds.bottom().value); ++y) {
      for (int x = int(std::ceil(c.bounds.origin.x.value)); x < int(c.bounds.right().value); ++x) {
        // Pixels the sprite's edge cuts are left to the rasteriser's coverage.
        if (x < c.bounds.origin.x.value || x + 1 > c.bounds.right().value || y < c.bounds.origin.y.value ||
            y + 1 > c.bounds.bottom().value) {
          continue;
        }
        bool exact = false;
        Pixel want = expected(x + 0.5f, y + 0.5f, exact);
        Pixel got = pixel_at(image, x, y);
        ++checked;
        if (near(got, want, exact ? 0 : 2)) continue;
        if (++bad <= 5) {
          ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") is " << describe(got) << ", expected " << describe(want);
        }
      }
    }
    EXPECT_EQ(bad, 0) << c.name;
    EXPECT_GT(checked, 500) << c.name;
  }
  for (const auto& key : keys) atlas.remove(key);
}

TEST_F(RendererTest, PathsCoverTheirTrianglesAndCurves) {
  // A solid triangle and a curve triangle: st (0, 0), (0.5, 0), (1, 1) covers one side of the
  // parabola t = s^2.
  Path<ScaledPixels> solid = Path<ScaledPixels>::starting_at({ScaledPixels(20), ScaledPixels(20)});
  solid.push_triangle({ScaledPixels(20), ScaledPixels(20)}, {ScaledPixels(100), ScaledPixels(20)},
                      {ScaledPixels(60), ScaledPixels(90)}, {0, 1}, {0, 1}, {0, 1});
  solid.content_mask.bounds = whole;
  solid.color = Background::from(rgb(0xffff00));
  Path<ScaledPixels> curve = Path<ScaledPixels>::starting_at({ScaledPixels(120), ScaledPixels(120)});
  curve.push_triangle({ScaledPixels(120), ScaledPixels(220)}, {ScaledPixels(170), ScaledPixels(120)},
                      {ScaledPixels(220), ScaledPixels(220)}, {0, 0}, {0.5f, 0}, {1, 1});
  curve.content_mask.bounds = whole;
  curve.color = Background::from(rgb(0xffffff));
  Scene scene;
  scene.insert_primitive(solid);
  scene.insert_primitive(curve);
  RgbaImage image = render(scene);

  PathVertex<ScaledPixels> s[3] = {solid.vertices[0], solid.vertices[1], solid.vertices[2]};
  PathVertex<ScaledPixels> k[3] = {curve.vertices[0], curve.vertices[1], curve.vertices[2]};
  // The distance from the pixel centre to the triangle's nearest edge, positive inside.
  auto signed_distance = [](const PathVertex<ScaledPixels> (&t)[3], float x, float y) {
    float nearest = 1e9f;
    for (int i = 0; i < 3; ++i) {
      auto a = t[i].xy_position, b = t[(i + 1) % 3].xy_position, c = t[(i + 2) % 3].xy_position;
      float ex = b.x.value - a.x.value, ey = b.y.value - a.y.value;
      float side = ex * (y - a.y.value) - ey * (x - a.x.value);
      float inward = ex * (c.y.value - a.y.value) - ey * (c.x.value - a.x.value) > 0 ? 1.0f : -1.0f;
      nearest = std::min(nearest, side * inward / std::hypot(ex, ey));
    }
    return nearest;
  };
  int bad = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      float cx = x + 0.5f, cy = y + 0.5f;
      Pixel got = pixel_at(image, x, y);
      std::optional<Pixel> want;
      if (signed_distance(s, cx, cy) > 1.5f) want = Pixel{255, 255, 0, 255};
      if (signed_distance(k, cx, cy) > 1.5f) {
        float coverage = ref::curve_coverage(k, cx, cy);
        want = ref::to_pixel(Color{coverage, coverage, coverage, 1});
      }
      if (signed_distance(s, cx, cy) < -1.5f && signed_distance(k, cx, cy) < -1.5f) want = Pixel{0, 0, 0, 255};
      if (want && !near(got, *want, 2) && ++bad <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << describe(got) << ", expected " << describe(*want);
      }
    }
  }
  EXPECT_EQ(bad, 0);
  // The curve really is partly covered: a pixel beyond the parabola stays dark.
  EXPECT_LT(pixel_at(image, 195, 135).r, 40);
  EXPECT_GT(pixel_at(image, 170, 210).r, 215);
}

Path<ScaledPixels> triangle_at(float x, float y, Hsla color) {
  Path<ScaledPixels> path = Path<ScaledPixels>::starting_at({ScaledPixels(x), ScaledPixels(y)});
  path.push_triangle({ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(x + 40), ScaledPixels(y)},
                     {ScaledPixels(x), ScaledPixels(y + 40)}, {0, 1}, {0, 1}, {0, 1});
  path.content_mask.bounds = whole;
  path.color = Background::from(color);
  return path;
}

TEST_F(RendererTest, PathSpritesPerPathForOneOrderAndOneUnionAcrossOrders) {
  Scene apart;
  apart.insert_primitive(triangle_at(10, 10, rgb(0xff0000)));
  apart.insert_primitive(triangle_at(100, 100, rgb(0x00ff00)));
  RgbaImage a = render(apart);
  EXPECT_EQ(renderer_->last_frame_stats().path_sprites, 2u);
  EXPECT_EQ(describe(pixel_at(a, 15, 15)), "(255, 0, 0, 255)");
  EXPECT_EQ(describe(pixel_at(a, 105, 105)), "(0, 255, 0, 255)");

  Scene stacked;
  stacked.insert_primitive(triangle_at(10, 10, rgb(0xff0000)));
  stacked.insert_primitive(triangle_at(20, 20, rgb(0x00ff00)));  // overlaps: the next order
  stacked.finish();
  ASSERT_EQ(stacked.paths()[1].order, 2u);
  RgbaImage b = render(stacked);
  EXPECT_EQ(renderer_->last_frame_stats().path_sprites, 1u);
  EXPECT_EQ(describe(pixel_at(b, 12, 12)), "(255, 0, 0, 255)");
  EXPECT_EQ(describe(pixel_at(b, 25, 25)), "(0, 255, 0, 255)");

  // A path is clipped by its content mask.
  Scene clipped;
  Path<ScaledPixels> path = triangle_at(10, 10, rgb(0xffffff));
  path.content_mask.bounds = rect(0, 0, 20, 256);
  clipped.insert_primitive(path);
  RgbaImage c = render(clipped);
  EXPECT_EQ(pixel_at(c, 15, 12).r, 255);
  EXPECT_EQ(pixel_at(c, 25, 12).r, 0);
}

TEST_F(RendererTest, SurfacesConvertTheirTwoPlanes) {
  auto frame = std::make_shared<SurfaceImage>();
  frame->width = 4;
  frame->height = 4;
  frame->y.assign(16, 180);
  frame->cbcr.assign(8, 0);
  for (size_t i = 0; i < 8; i += 2) frame->cbcr[i] = 100, frame->cbcr[i + 1] = 160;
  PaintSurface surface;
  surface.bounds = rect(10, 10, 40, 40);
  surface.content_mask.bounds = whole;
  surface.image_buffer = frame;
  Scene scene;
  scene.insert_primitive(surface);
  RgbaImage image = render(scene);
  float y = 180 / 255.0f, cb = 100 / 255.0f, cr = 160 / 255.0f;
  Pixel want = ref::to_pixel(Color{y + 1.402f * cr - 0.701f, y - 0.3441f * cb - 0.7141f * cr + 0.5291f, y + 1.772f * cb - 0.886f, 1});
  EXPECT_TRUE(near(pixel_at(image, 30, 30), want, 2)) << describe(pixel_at(image, 30, 30)) << " vs " << describe(want);
}

TEST_F(RendererTest, ASpriteBatchWhoseTextureIsGoneIsSkipped) {
  GlAtlas& atlas = *renderer_->sprite_atlas();
  AtlasTile tile = coverage_tile(atlas, "test/gone", false);
  MonochromeSprite sprite;
  sprite.bounds = rect(10, 10, 16, 16);
  sprite.content_mask.bounds = whole;
  sprite.color = rgb(0xffffff);
  sprite.tile = tile;
  Scene scene;
  scene.insert_primitive(quad(rect(100, 100, 10, 10), rgb(0xff0000)));
  scene.insert_primitive(sprite);
  // The tile's texture empties when its only tile goes (other tests' tiles live in the same
  // texture, so empty a fresh atlas slot of its own: a tile too big to share).
  Size<DevicePixels> big{{1100}, {8}};
  auto alone = atlas.get_or_insert_with(platform::atlas::SvgKey{"test/alone", big}, [&] {
    return platform::atlas::AtlasBuildResult(AtlasPixels{big, std::vector<uint8_t>(1100 * 8, 255)});
  });
  ASSERT_TRUE(alone && *alone);
  sprite.tile = **alone;
  sprite.bounds = rect(10, 40, 16, 16);
  scene.insert_primitive(sprite);
  atlas.remove(platform::atlas::SvgKey{"test/alone", big});
  RgbaImage image = render(scene);
  EXPECT_EQ(renderer_->last_frame_stats().skipped_batches, 1u);
  EXPECT_EQ(pixel_at(image, 15, 15).r, 255);   // the sprite whose texture lives
  EXPECT_EQ(pixel_at(image, 15, 45).r, 0);     // the one whose texture is gone
  EXPECT_EQ(pixel_at(image, 105, 105).r, 255);  // and the rest of the frame
}

TEST_F(RendererTest, ImagesOfNoSizeAreRefused) {
  Scene scene;
  auto image = renderer_->render_scene_to_image(scene, {{0}, {10}});
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().detail(), "Invalid size for render_scene_to_image: Size { 0 px (device) × 10 px (device) }");
}

// Sizes beyond the GPU's largest texture are refused before anything is drawn or allocated.
TEST_F(RendererTest, SizesBeyondTheGpuAreRefused) {
  Scene scene;
  scene.insert_primitive(quad(rect(0, 0, 10, 10), rgb(0xff0000)));
  scene.finish();
  // No GPU draws 100,000 pixels a side (llvmpipe stops at 16,384).
  auto image = renderer_->render_scene_to_image(scene, {{100000}, {10}});
  ASSERT_FALSE(image);
  EXPECT_THAT(image.error().detail(), ::testing::HasSubstr("is larger than the GPU draws"));

  auto big = make_renderer(pool_, 100000, 100000);
  ASSERT_TRUE(big);
  auto presented = big->present(scene);
  ASSERT_FALSE(presented);
  EXPECT_THAT(presented.error().detail(), ::testing::HasSubstr("× 100000 px (device) } is larger than the GPU draws"));
  EXPECT_FALSE(big->presented_image());
  EXPECT_FALSE(big->render_to_image(scene));
  // Drawn again at a size it can hold.
  big->update_drawable_size({{20}, {20}});
  ASSERT_TRUE(big->present(scene));
  auto shown = big->presented_image();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 20u);
}

// A frame with one of each kind, for comparing renderers.
Scene busy_scene(GlAtlas& atlas) {
  Scene scene;
  for (int i = 0; i < 40; ++i) scene.insert_primitive(quad(rect(float(i * 6), float(i * 5), 30, 20), hsla(i / 40.0f, 0.7f, 0.5f, 0.8f)));
  scene::Shadow shadow;
  shadow.blur_radius = ScaledPixels(6);
  shadow.bounds = rect(30, 150, 60, 40);
  shadow.content_mask.bounds = whole;
  shadow.color = rgb(0xffffff);
  scene.insert_primitive(shadow);
  scene.insert_primitive(triangle_at(150, 20, rgb(0xffff00)));
  scene.insert_primitive(triangle_at(160, 30, rgb(0x00ffff)));
  MonochromeSprite sprite;
  sprite.bounds = rect(200, 200, 16, 16);
  sprite.content_mask.bounds = whole;
  sprite.color = rgb(0xff00ff);
  sprite.tile = coverage_tile(atlas, "test/ramp", true);
  scene.insert_primitive(sprite);
  Underline underline;
  underline.bounds = rect(20, 230, 200, 6);
  underline.content_mask.bounds = whole;
  underline.color = rgb(0x00ff00);
  underline.thickness = ScaledPixels(2);
  underline.wavy = 1;
  scene.insert_primitive(underline);
  scene.finish();
  return scene;
}

TEST_F(RendererTest, ATinyPoolGrowsAndDrawsTheSamePixels) {
  Scene scene = busy_scene(*renderer_->sprite_atlas());
  auto expected = renderer_->render_to_image(scene);
  ASSERT_TRUE(expected);

  auto tiny = std::make_shared<InstanceBufferPool>(256);
  auto small = make_renderer(tiny, 256, 256);
  ASSERT_TRUE(small);
  Scene again = busy_scene(*small->sprite_atlas());
  auto got = small->render_to_image(again);
  ASSERT_TRUE(got);
  EXPECT_GT(tiny->buffer_size(), 256u);
  EXPECT_TRUE(got->pixels == expected->pixels);
}

TEST(InstanceBuffers, GrowthDoublesUpToTheMaximum) {
  using zoda_gl::instance_buffer_pool::grown_size;
  constexpr size_t mib = size_t(1) << 20;
  EXPECT_EQ(*grown_size(100, 2 * mib, 2 * mib, 256 * mib), 4 * mib);
  EXPECT_EQ(*grown_size(3 * mib, 2 * mib, 2 * mib, 256 * mib), 4 * mib);
  EXPECT_EQ(*grown_size(9 * mib, 2 * mib, 2 * mib, 256 * mib), 16 * mib);
  EXPECT_EQ(*grown_size(1, 0, 0, 256 * mib), 1u);
  EXPECT_EQ(grown_size(257 * mib, 2 * mib, 2 * mib, 256 * mib).error().detail(),
            "instance buffer needs 269484032 bytes, above the maximum of 268435456");
  EXPECT_EQ(grown_size(100, 256 * mib, 256 * mib, 256 * mib).error().detail(), "frame instance data exceeds the 268435456-byte maximum");
}

TEST_F(RendererTest, ShadowsThatDoNotFitMoveTheFrameToALargerBuffer) {
  auto pool = std::make_shared<InstanceBufferPool>();
  auto renderer = make_renderer(pool, 256, 256);
  ASSERT_TRUE(renderer);
  Scene scene;
  for (int i = 0; i < 13000; ++i) scene.insert_primitive(quad(rect(float(i % 200), float(200 + i / 200 % 50), 1, 1), rgb(0x808080)));
  scene::Shadow shadow;
  shadow.bounds = rect(20, 20, 40, 40);
  shadow.content_mask.bounds = whole;
  shadow.color = rgb(0xffffff);
  for (int i = 0; i < 200; ++i) scene.insert_primitive(shadow);
  scene.finish();
  auto image = renderer->render_to_image(scene);
  ASSERT_TRUE(image);
  EXPECT_EQ(pool->buffer_size(), size_t(4) << 20);
  EXPECT_EQ(pool->free_count(), 0u);  // the 2 MiB buffers are gone, not kept
  EXPECT_EQ(describe(pixel_at(*image, 40, 40)), "(255, 255, 255, 255)");
  EXPECT_EQ(describe(pixel_at(*image, 5, 200)), "(128, 128, 128, 255)");
}

// Whatever does not fit (an instance array, a sprite batch, a path batch), the frame fails with
// the scene's counts before the cause, and the window keeps its last frame.
TEST_F(RendererTest, AnOversizedSceneFailsWithItsCountsAndPresentsNothing) {
  auto pool = std::make_shared<InstanceBufferPool>(1024, 4096);
  auto renderer = make_renderer(pool, 64, 64);
  ASSERT_TRUE(renderer);
  Scene good;
  good.insert_primitive(quad(rect(0, 0, 64, 64), rgb(0x00ff00)));
  good.finish();
  ASSERT_TRUE(renderer->present(good));
  const AtlasTile tile = coverage_tile(*renderer->sprite_atlas(), "test/oversized", true);

  struct Case {
    const char* name;
    std::function<void(Scene&, int)> add;
    std::string counts;
    std::string cause = "";  // when known exactly
  };
  const Case cases[] = {
      {"quads", [](Scene& scene, int i) { scene.insert_primitive(quad(rect(float(i), 0, 1, 1), rgb(0xff0000))); },
       "0 paths, 0 shadows, 100 quads, 0 underlines, 0 mono, 0 poly, 0 surfaces",
       "instance buffer needs 16000 bytes, above the maximum of 4096"},
      {"monochrome sprites",
       [&tile](Scene& scene, int i) {
         MonochromeSprite sprite;
         sprite.bounds = rect(float(i % 10 * 6), float(i / 10 * 6), 4, 4);
         sprite.content_mask.bounds = whole;
         sprite.color = rgb(0xff0000);
         sprite.tile = tile;
         scene.insert_primitive(sprite);
       },
       "0 paths, 0 shadows, 0 quads, 0 underlines, 100 mono, 0 poly, 0 surfaces"},
      {"paths", [](Scene& scene, int i) { scene.insert_primitive(triangle_at(float(i % 10), float(i / 10), rgb(0xff0000))); },
       "100 paths, 0 shadows, 0 quads, 0 underlines, 0 mono, 0 poly, 0 surfaces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene large;
    for (int i = 0; i < 100; ++i) c.add(large, i);
    large.finish();
    auto presented = renderer->present(large);
    ASSERT_FALSE(presented);
    const std::string message = presented.error().detail();
    EXPECT_TRUE(message.starts_with("scene too large: " + c.counts + ": ")) << message;
    EXPECT_TRUE(message.ends_with("above the maximum of 4096") || message.ends_with("exceeds the 4096-byte maximum"))
        << message;
    if (!c.cause.empty()) EXPECT_EQ(message, "scene too large: " + c.counts + ": " + c.cause);
    {
      RendererLog log;
      renderer->draw(large);
      EXPECT_EQ(log.lines, std::vector<std::string>{"failed to render: " + message});
    }
    auto shown = renderer->presented_image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(describe(pixel_at(*shown, 10, 0)), "(0, 255, 0, 255)");
  }
}

// The path textures (one the window's size, one four times that) exist only once a frame draws
// paths, at that frame's size; a new window size lets them go until the next such frame.
TEST_F(RendererTest, PathTexturesAreMadeByTheFirstFrameWithPaths) {
  auto pool = std::make_shared<InstanceBufferPool>();
  auto renderer = make_renderer(pool, 0, 0);
  ASSERT_TRUE(renderer);
  EXPECT_EQ(renderer->path_texture_size(), (Size<DevicePixels>{}));
  Scene scene;
  scene.insert_primitive(triangle_at(4, 4, rgb(0xffffff)));
  scene.finish();
  Scene plain;
  plain.insert_primitive(quad(rect(0, 0, 8, 8), rgb(0x00ff00)));
  plain.finish();
  auto offscreen = renderer->render_scene_to_image(scene, {{32}, {32}});  // before any drawable size
  ASSERT_TRUE(offscreen) << offscreen.error().to_string();
  EXPECT_EQ(pixel_at(*offscreen, 6, 6).r, 255);
  renderer->update_drawable_size({{48}, {48}});
  EXPECT_EQ(renderer->path_texture_size(), (Size<DevicePixels>{})) << "the window's size has no paths drawn yet";
  ASSERT_TRUE(renderer->present(plain));
  EXPECT_EQ(renderer->path_texture_size(), (Size<DevicePixels>{})) << "a frame without paths needs none";
  ASSERT_TRUE(renderer->present(scene));
  EXPECT_EQ(renderer->path_texture_size(), (Size<DevicePixels>{{48}, {48}}));
  auto shown = renderer->presented_image();
  ASSERT_TRUE(shown);
  EXPECT_EQ(pixel_at(*shown, 6, 6).r, 255);
}

}  // namespace zoda_gl_test

namespace zoda_gl_test {

// Warming a renderer up draws with an atlas of its own: afterwards its frames are what they were
// before, glyphs, paths and all, and the window's atlas holds only its own tiles.
TEST(RendererWarmUp, FramesAndTheAtlasAreAsBefore) {
  auto renderer = make_renderer(std::make_shared<InstanceBufferPool>(), 96, 64);
  ASSERT_TRUE(renderer);
  GlAtlas& atlas = *renderer->sprite_atlas();
  const Size<DevicePixels> side{{8}, {8}};
  auto tile = atlas.get_or_insert_with(platform::atlas::SvgKey{"glyph", side}, [&] {
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 4);
    return platform::atlas::AtlasBuildResult(platform::atlas::AtlasPixels{side, std::move(bytes)});
  });
  ASSERT_TRUE(tile && *tile);
  Scene scene;
  scene.insert_primitive(quad(rect(2, 2, 40, 20), hsla(0.6f, 0.5f, 0.4f, 1)));
  MonochromeSprite glyph;
  glyph.bounds = rect(10, 30, 8, 8);
  glyph.content_mask.bounds = whole;
  glyph.color = hsla(0, 0, 0.9f, 1);
  glyph.tile = **tile;
  scene.insert_primitive(glyph);
  Path<ScaledPixels> path = Path<ScaledPixels>::starting_at({ScaledPixels(50), ScaledPixels(10)});
  path.push_triangle({ScaledPixels(50), ScaledPixels(10)}, {ScaledPixels(90), ScaledPixels(10)},
                     {ScaledPixels(70), ScaledPixels(50)}, {0, 0}, {0.5f, 0}, {1, 1});
  path.content_mask.bounds = whole;
  path.color = Background::from(hsla(0.15f, 1, 0.5f, 1));
  scene.insert_primitive(std::move(path));
  scene.finish();

  auto before = renderer->render_to_image(scene);
  ASSERT_TRUE(before) << before.error().to_string();
  renderer->warm_up();
  EXPECT_EQ(atlas.tile_count(), 1u);
  auto after = renderer->render_to_image(scene);
  ASSERT_TRUE(after) << after.error().to_string();
  EXPECT_EQ(before->pixels, after->pixels);
}

// A terminal's first frame: cell backgrounds, a translucent selection, a rounded pane with a
// border and a shadow, and its text in opaque ink. A program it draws with that the warm-up did
// not would compile inside the window's first frame.
TEST(RendererWarmUp, CoversWhatATerminalsFirstFrameDraws) {
  auto renderer = make_renderer(std::make_shared<InstanceBufferPool>(), 96, 64);
  ASSERT_TRUE(renderer);
  renderer->warm_up();
  const uint32_t warmed = renderer->drawn_programs();

  GlAtlas& atlas = *renderer->sprite_atlas();
  const Size<DevicePixels> side{{8}, {8}};
  auto tile = atlas.get_or_insert_with(platform::atlas::SvgKey{"cell glyph", side}, [&] {
    return platform::atlas::AtlasBuildResult(platform::atlas::AtlasPixels{side, std::vector<uint8_t>(64, 200)});
  });
  ASSERT_TRUE(tile && *tile);
  Scene scene;
  Shadow shadow;
  shadow.bounds = rect(4, 4, 80, 50);
  shadow.blur_radius = ScaledPixels(3);
  shadow.content_mask.bounds = whole;
  shadow.color = hsla(0, 0, 0, 0.4f);
  shadow.element_bounds = shadow.bounds;
  scene.insert_primitive(shadow);
  Quad pane = quad(rect(2, 2, 84, 54), hsla(0.6f, 0.1f, 0.1f, 1));
  pane.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(4));
  pane.border_widths = Edges<ScaledPixels>::all(ScaledPixels(1));
  pane.border_color = hsla(0, 0, 0.5f, 1);
  scene.insert_primitive(pane);
  for (float x : {8.f, 16.f, 24.f}) scene.insert_primitive(quad(rect(x, 8, 8, 16), hsla(0.3f, 0.4f, 0.3f, 1)));
  scene.insert_primitive(quad(rect(8, 24, 32, 16), hsla(0.6f, 0.8f, 0.5f, 0.3f)));
  for (float x : {8.f, 16.f, 24.f}) {
    MonochromeSprite glyph;
    glyph.bounds = rect(x, 10, 8, 8);
    glyph.content_mask.bounds = whole;
    glyph.color = hsla(0, 0, 0.9f, 1);
    glyph.tile = **tile;
    scene.insert_primitive(glyph);
  }
  scene.finish();

  ASSERT_TRUE(renderer->render_to_image(scene));
  EXPECT_EQ(renderer->drawn_programs() & ~warmed, 0u)
      << "programs drawn only by the frame: " << (renderer->drawn_programs() & ~warmed);
}

}  // namespace zoda_gl_test
