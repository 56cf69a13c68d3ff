// Frames drawn only where they changed: the damage grid on its own, and frames drawn in part over
// the pixels the renderer kept, which must equal the same scenes drawn whole.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "tests/zoda_gl/changing_scenes.h"
#include "tests/zoda_gl/fixture.h"
#include "zoda_gl/damage.h"

namespace zoda_gl_partial_test {

using namespace zoda_gl_test;
using zoda_gl::DamageGrid;
using zoda_gl::DamageHistory;
using zoda_gl::PixelRect;
using zoda_gl_changing_scenes::describe;
using zoda_gl_test::describe;

TEST(Damage, PixelsReachedCoverEveryPixelARectangleMayColour) {
  const PixelRect frame = PixelRect::whole(100, 80);
  const struct {
    const char* what;
    float x, y, w, h;
    PixelRect want;
  } cases[] = {
      {"whole pixels, and one more each side", 10, 20, 5, 6, {9, 19, 16, 27}},
      {"fractional edges round outwards", 10.5f, 20.25f, 4.2f, 0.5f, {9, 19, 16, 22}},
      {"cut to the frame", -20, -5, 40, 200, {0, 0, 21, 80}},
      {"outside the frame", 200, 10, 5, 5, {}},
      {"no width", 10, 10, 0, 5, {}},
      {"huge", -1e30f, -1e30f, 3e30f, 3e30f, frame},
      {"not a number reaches everything", NAN, 10, 5, 5, frame},
      {"infinite reaches everything", 10, 10, INFINITY, 5, frame},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(zoda_gl::damage::pixels_reached(c.x, c.y, c.w, c.h, frame)), describe(c.want)) << c.what;
  }
}

// The redraw a buffer needs from the frame it holds: the damage of every later frame, or all of
// it when it holds nothing or a frame older than those remembered.
TEST(Damage, HistoryAnswersWhatABufferHoldingAnOlderFrameNeeds) {
  const PixelRect whole = PixelRect::whole(100, 100);
  DamageHistory history;
  EXPECT_EQ(history.since(0, whole), whole);
  history.push({0, 0, 10, 10});    // 1
  history.push({50, 50, 60, 60});  // 2
  history.push({});                // 3: nothing changed
  history.push({20, 0, 30, 10});   // 4
  EXPECT_EQ(describe(history.since(4, whole)), describe(PixelRect{})) << "holds the latest";
  EXPECT_EQ(describe(history.since(3, whole)), describe(PixelRect{20, 0, 30, 10}));
  EXPECT_EQ(describe(history.since(2, whole)), describe(PixelRect{20, 0, 30, 10}));
  EXPECT_EQ(describe(history.since(1, whole)), describe(PixelRect{20, 0, 60, 60})) << "two frames' damage together";
  EXPECT_EQ(history.since(0, whole), whole) << "holds nothing";
  history.push({0, 0, 1, 1});  // 5
  EXPECT_EQ(describe(history.since(1, whole)), describe(PixelRect{0, 0, 60, 60})) << "four frames' damage";
  history.push({});  // 6: frame 2's damage is no longer remembered
  EXPECT_EQ(history.since(1, whole), whole);
  EXPECT_EQ(history.since(9, whole), whole) << "a frame not yet drawn";
}

// A frame of primitives given as (area, hash) in drawing order; the damage against the frame
// before is the tiles whose sequence changed.
TEST(Damage, TilesChangeWithTheirOwnPrimitivesOnly) {
  using Prims = std::vector<std::pair<PixelRect, uint64_t>>;
  const PixelRect whole = PixelRect::whole(128, 96);
  const PixelRect background = whole, glyph_a{40, 40, 48, 56}, glyph_b{48, 40, 56, 56};
  const Prims before = {{background, 1}, {glyph_a, 2}, {glyph_b, 3}};
  const struct {
    const char* what;
    Prims after;
    uint64_t context = 0;
    int32_t width = 128;
    PixelRect want;
  } cases[] = {
      {"the same frame", before, 0, 128, {}},
      {"a glyph changed", {{background, 1}, {glyph_a, 2}, {glyph_b, 4}}, 0, 128, {32, 32, 64, 64}},
      {"a primitive inserted at the front", {{{100, 0, 110, 10}, 9}, {background, 1}, {glyph_a, 2}, {glyph_b, 3}}, 0,
       128, {96, 0, 128, 32}},
      {"two primitives swapped on a tile", {{background, 1}, {glyph_b, 3}, {glyph_a, 2}}, 0, 128, {32, 32, 64, 64}},
      {"a primitive removed", {{background, 1}, {glyph_a, 2}}, 0, 128, {32, 32, 64, 64}},
      {"another context", before, 7, 128, whole},
      {"another size", before, 0, 120, PixelRect::whole(120, 96)},
  };
  for (const auto& c : cases) {
    DamageGrid grid;
    grid.begin(128, 96, 0);
    for (const auto& [area, hash] : before) grid.touch(area, hash);
    EXPECT_EQ(grid.finish(), whole) << "a first frame";
    grid.begin(c.width, 96, c.context);
    for (const auto& [area, hash] : c.after) grid.touch(area, hash);
    EXPECT_EQ(describe(grid.finish()), describe(c.want)) << c.what;
  }
  DamageGrid grid;
  for (int i = 0; i < 2; ++i) {
    if (i == 1) grid.forget();
    grid.begin(128, 96, 0);
    for (const auto& [area, hash] : before) grid.touch(area, hash);
    EXPECT_EQ(grid.finish(), whole) << (i == 0 ? "a first frame" : "forgotten");
  }
}

// Off screen the renderer flips between two frames: the one drawn into holds the frame before
// last, and is drawn where either of the last two frames changed.
TEST(PartialFrames, OffScreenFramesDrawnInPartEqualWholeFrames) {
  auto pool = std::make_shared<InstanceBufferPool>();
  auto renderer = make_renderer(pool, 256, 256);
  ASSERT_TRUE(renderer);
  using namespace zoda_gl_changing_scenes;
  expect_steps_drawn_as_whole_frames(*renderer, scene_changes(), nullptr, [](GlRenderer& r) {
    auto image = r.presented_image();
    EXPECT_TRUE(image) << image.error().to_string();
    return image ? std::move(*image) : RgbaImage{};
  });
  renderer.reset();
  keep_mesa_driver_loaded();
}

// A key's echo changes one cell of a terminal of many: the frame drawn in part draws only the
// quads that reach the changed pixels, and its pixels are the whole frame's.
TEST(PartialFrames, AFrameDrawnInPartDrawsOnlyTheQuadsItReaches) {
  auto pool = std::make_shared<InstanceBufferPool>();
  auto renderer = make_renderer(pool, 256, 256);
  ASSERT_TRUE(renderer);
  const auto paint = [](int changed) {
    Scene scene;
    scene.insert_primitive(quad(rect(0, 0, 256, 256), rgb(0x101010)));
    for (int i = 0; i < 256; ++i) {
      const uint32_t colour = i == changed ? 0xff8000 : 0x203040 + uint32_t(i % 7) * 0x080808;
      scene.insert_primitive(quad(rect(float(i % 16) * 16, float(i / 16) * 16, 15, 15), rgb(colour)));
    }
    scene.finish();
    return scene;
  };
  const Scene before = paint(-1), after = paint(100);
  // Both frames the renderer flips between hold `before`; then both take `after`. The changed
  // pixels are counted in tiles of 32: the cells of two tiles a side, and the background.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(renderer->present(before));
  ASSERT_TRUE(renderer->present(before));
  EXPECT_EQ(renderer->last_frame_stats().quads, 0u) << "nothing changed";
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(renderer->present(after));
    EXPECT_GT(renderer->last_frame_stats().quads, 0u);
    EXPECT_LE(renderer->last_frame_stats().quads, 26u) << "frame " << i << " of 257 quads";
  }
  auto whole = renderer->render_to_image(after);
  auto shown = renderer->presented_image();
  ASSERT_TRUE(whole && shown);
  EXPECT_EQ(differing_pixels(*shown, *whole, 0), 0);
  EXPECT_EQ(describe(pixel_at(*shown, 4 * 16 + 8, 6 * 16 + 8)), "(255, 128, 0, 255)");
  renderer.reset();
  keep_mesa_driver_loaded();
}

// A change drawn in part over the pixels kept from the frame before: whatever lies under it (opaque
// quads meeting or a pixel apart, fractional edges, a clip short of it, a translucent quad or
// nothing at all), none of the kept pixels shows through.
TEST(PartialFrames, AFrameDrawnInPartShowsNoKeptPixelsWhateverLiesUnderTheChange) {
  const auto translucent = [](uint32_t hex) {
    Hsla c = rgb(hex);
    c.a = 0.5f;
    return c;
  };
  const struct {
    const char* what;
    std::vector<Quad> under;
  } cases[] = {
      {"one quad over all", {quad(rect(0, 0, 128, 128), rgb(0x203040))}},
      {"two quads meeting", {quad(rect(0, 0, 48, 128), rgb(0x203040)), quad(rect(48, 0, 80, 128), rgb(0x405060))}},
      {"two quads a pixel apart", {quad(rect(0, 0, 47, 128), rgb(0x203040)), quad(rect(48, 0, 80, 128), rgb(0x405060))}},
      {"fractional edges", {quad(rect(0, 0, 47.5f, 128), rgb(0x203040)), quad(rect(47.5f, 0, 80.5f, 128), rgb(0x405060))}},
      {"clipped short of the change", {quad(rect(0, 0, 128, 128), rgb(0x203040), rect(0, 0, 128, 44))}},
      {"translucent", {quad(rect(0, 0, 128, 128), translucent(0x203040))}},
      {"nothing under", {}},
  };
  auto pool = std::make_shared<InstanceBufferPool>();
  auto renderer = make_renderer(pool, 128, 128);
  ASSERT_TRUE(renderer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto paint = [&](bool marked) {
      Scene scene;
      for (const Quad& q : c.under) scene.insert_primitive(q);
      if (marked) scene.insert_primitive(quad(rect(40, 40, 16, 16), rgb(0xff0000)));
      scene.finish();
      return scene;
    };
    const Scene marked = paint(true), plain = paint(false);
    // Both frames the renderer flips between hold the marked scene first, then the plain one.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(renderer->present(marked));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(renderer->present(plain));
    EXPECT_FALSE(renderer->last_frame_stats().drawn == PixelRect::whole(128, 128)) << "drawn in part";
    auto whole = renderer->render_to_image(plain);
    auto shown = renderer->presented_image();
    ASSERT_TRUE(whole && shown);
    EXPECT_EQ(differing_pixels(*shown, *whole, 0), 0);
  }
  renderer.reset();
  keep_mesa_driver_loaded();
}

// A frame that fails draws nothing: the next one is compared with what its target holds, not
// with the scene that failed.
TEST(PartialFrames, AFailedFrameLeavesTheKeptPixelsRight) {
  auto pool = std::make_shared<InstanceBufferPool>(1024, 4096);
  auto renderer = make_renderer(pool, 128, 128);
  ASSERT_TRUE(renderer);
  const auto paint = [](uint32_t colour, int extras) {
    Scene scene;
    scene.insert_primitive(quad(rect(0, 0, 128, 128), rgb(0x101010)));
    scene.insert_primitive(quad(rect(8, 8, 16, 16), rgb(colour)));
    for (int i = 0; i < extras; ++i) scene.insert_primitive(quad(rect(float(i % 100), 100, 4, 4), rgb(0x00ff00)));
    scene.finish();
    return scene;
  };
  // The failing frame turns the square blue with too many other quads; the last turns it blue
  // alone.
  Scene red = paint(0xff0000, 0), too_large = paint(0x0000ff, 100), blue = paint(0x0000ff, 0);
  ASSERT_TRUE(renderer->present(red));
  ASSERT_TRUE(renderer->present(red));
  {
    RendererLog log;
    EXPECT_FALSE(renderer->present(too_large));
  }
  ASSERT_TRUE(renderer->present(blue));
  auto whole = renderer->render_to_image(blue);
  auto shown = renderer->presented_image();
  ASSERT_TRUE(whole && shown);
  EXPECT_EQ(differing_pixels(*shown, *whole, 0), 0);
  EXPECT_EQ(describe(pixel_at(*shown, 16, 16)), "(0, 0, 255, 255)");
  renderer.reset();
  keep_mesa_driver_loaded();
}

}  // namespace zoda_gl_partial_test
