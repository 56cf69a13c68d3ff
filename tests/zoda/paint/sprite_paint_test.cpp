// Glyphs, emoji, images and icons: atlas tiles and the sprites that show them.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "paint_fixture.h"
#include "zoda/assets/assets.h"
#include "zoda/platform/atlas.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_paint_test {
namespace {

using platform::atlas::ImageKey;
using platform::atlas::SvgKey;
using platform::text_system::GlyphRenderParams;
using platform::text_system::TextRenderingMode;

// A filled rectangle as an SVG document of the given size.
std::string rect_svg(int width, int height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\"><rect width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\"/></svg>";
}

std::span<const uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class SpritePaint : public PaintFixture {
 protected:
  FontId mono() {
    return t.update([](App& app) { return app.text_system()->resolve_font(text_system::font(".VavMono")); });
  }
  const zoda_test::TestAtlas& atlas() { return platform_window().atlas(); }
};

Size<DevicePixels> dsize(int32_t w, int32_t h) { return {DevicePixels{w}, DevicePixels{h}}; }

TEST_F(SpritePaint, GlyphsAreQuantisedToQuarterPixelPhases) {
  set_scale(2);
  FontId font = mono();
  struct Case {
    float x;
    uint8_t variant;
  };
  const Case cases[] = {{10.3f, 2}, {10.125f, 1}, {10.0625f, 0}};
  paint([&](Window& w, App&) {
    for (const Case& c : cases) {
      ASSERT_TRUE(w.paint_glyph({px(c.x), px(5)}, font, GlyphId{'a'}, px(16), Hsla{0, 0, 0, 1}));
      GlyphRenderParams key;
      key.font_id = font;
      key.glyph_id = GlyphId{'a'};
      key.font_size = 16;
      key.scale_factor = 2;
      key.subpixel_variant_x = c.variant;
      EXPECT_TRUE(atlas().contains(key)) << c.x;
    }
    auto sprites = w.next_frame_scene().monochrome_sprites();
    ASSERT_EQ(sprites.size(), 3u);
    for (size_t i = 0; i < sprites.size(); ++i) {
      const MonochromeSprite& sprite = sprites[i];
      // Device x 20 and y 10, plus the raster bounds' origin (-1, -27); a shifted phase's raster
      // is one column wider.
      float width = cases[i].variant != 0 ? 19 : 18;
      EXPECT_EQ(sprite.bounds.origin, (Point<ScaledPixels>{ScaledPixels(19), ScaledPixels(-17)}));
      EXPECT_EQ(sprite.bounds.size, (Size<ScaledPixels>{ScaledPixels(width), ScaledPixels(34)})) << cases[i].x;
      EXPECT_EQ(sprite.transformation, TransformationMatrix::unit());
    }
  });
  EXPECT_EQ(atlas().build_count(), 3u);
}

// Left of zero the phase is 0 (the whole pixel truncates toward zero); far out, where quarter
// pixels are no longer whole floats, the position is only snapped.
TEST_F(SpritePaint, GlyphPhasesLeftOfZeroAndFarOut) {
  set_scale(2);
  FontId font = mono();
  struct Case {
    float x;
    uint32_t glyph;
    uint8_t variant;
    float sprite_x;  // device x plus the raster origin's -1
  };
  // Flooring instead of truncating would give -10.3 variant 2 and -10.125 variant 3.
  const Case cases[] = {{-10.3f, 'a', 0, -21}, {-0.1f, 'b', 0, -1}, {0.1f, 'c', 1, -1}, {-10.125f, 'd', 0, -21},
                        {5e6f, 'e', 0, 9999999}};
  paint([&](Window& w, App&) {
    for (const Case& c : cases) {
      ASSERT_TRUE(w.paint_glyph({px(c.x), px(5)}, font, GlyphId{c.glyph}, px(16), Hsla{0, 0, 0, 1}));
      GlyphRenderParams key;
      key.font_id = font;
      key.glyph_id = GlyphId{c.glyph};
      key.font_size = 16;
      key.scale_factor = 2;
      key.subpixel_variant_x = c.variant;
      EXPECT_TRUE(atlas().contains(key)) << c.x;
    }
    // Only the two glyphs near zero reach into the window; the others are clipped away.
    auto sprites = w.next_frame_scene().monochrome_sprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].bounds.origin.x.value, cases[1].sprite_x);
    EXPECT_EQ(sprites[1].bounds.origin.x.value, cases[2].sprite_x);
  });
  EXPECT_EQ(atlas().build_count(), 5u);
}

// The window's glyph memory grows past its first size and still finds every glyph.
TEST_F(SpritePaint, ManyGlyphsAreEachRasterisedOnce) {
  FontId font = mono();
  paint([&](Window& w, App&) {
    for (int round = 0; round < 2; ++round) {
      GlyphPainter glyphs = w.glyph_painter();
      for (uint32_t g = 'A'; g < 'A' + 300; ++g)
        ASSERT_TRUE(glyphs.paint({px(float(g % 40) * 10), px(float(g / 40) * 10)}, font, GlyphId{g}, px(16),
                                 Hsla{0, 0, 0, 1}));
    }
    EXPECT_EQ(w.next_frame_scene().monochrome_sprites().size(), 600u);
  });
  EXPECT_EQ(text_system().rasterize_calls, 300);
}

TEST_F(SpritePaint, GlyphsAreRasterisedOnceAndTintedWithTheOpacity) {
  FontId font = mono();
  paint([&](Window& w, App&) {
    w.with_element_opacity(0.5f, [&](Window&) {
      ASSERT_TRUE(w.paint_glyph({px(0), px(0)}, font, GlyphId{'a'}, px(16), Hsla{0.3f, 1, 0.5f, 1}));
      ASSERT_TRUE(w.paint_glyph({px(0), px(20)}, font, GlyphId{'a'}, px(16), Hsla{0.6f, 1, 0.5f, 1}));
    });
    auto sprites = w.next_frame_scene().monochrome_sprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].tile, sprites[1].tile);
    EXPECT_EQ(sprites[1].color, (Hsla{0.6f, 1, 0.5f, 0.5f}));
  });
  EXPECT_EQ(text_system().rasterize_calls, 1);
}

// The window remembers painted glyphs' tiles; a tile the atlas frees must not be painted again.
TEST_F(SpritePaint, AGlyphWhoseTileWasRemovedIsRasterisedAgain) {
  FontId font = mono();
  GlyphRenderParams key;
  key.font_id = font;
  key.glyph_id = GlyphId{'a'};
  key.font_size = 16;
  key.scale_factor = 1;
  paint([&](Window& w, App&) {
    ASSERT_TRUE(w.paint_glyph({px(0), px(0)}, font, GlyphId{'a'}, px(16), Hsla{0, 0, 0, 1}));
    ASSERT_TRUE(w.paint_glyph({px(20), px(0)}, font, GlyphId{'a'}, px(16), Hsla{0, 0, 0, 1}));
    w.sprite_atlas()->remove(key);
    ASSERT_TRUE(w.paint_glyph({px(40), px(0)}, font, GlyphId{'a'}, px(16), Hsla{0, 0, 0, 1}));
    auto sprites = w.next_frame_scene().monochrome_sprites();
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0].tile, sprites[1].tile);
    EXPECT_NE(sprites[2].tile, sprites[1].tile);
  });
  EXPECT_TRUE(atlas().contains(key));
  EXPECT_EQ(atlas().build_count(), 2u);
  EXPECT_EQ(text_system().rasterize_calls, 2);
}

TEST_F(SpritePaint, EmptyAndFailingGlyphs) {
  FontId font = mono();
  paint([&](Window& w, App&) {
    EXPECT_TRUE(w.paint_glyph({px(0), px(0)}, font, GlyphId{' '}, px(16), Hsla{0, 0, 0, 1}));
    Result<void> failed = w.paint_glyph({px(0), px(0)}, font,
                                        GlyphId{zoda_test::text_system::TestTextSystem::kUnrasterizableGlyph},
                                        px(16), Hsla{0, 0, 0, 1});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().detail(), "glyph cannot be drawn");
    EXPECT_EQ(w.next_frame_scene().primitive_count(), 0u);
  });
  EXPECT_EQ(text_system().rasterize_calls, 1);  // the space was never rasterised
}

TEST_F(SpritePaint, SubpixelGlyphsOnlyWhenEveryConditionHolds) {
  FontId font = mono();
  struct Case {
    bool opaque;
    bool allowed;
    TextRenderingMode app_mode;
    TextRenderingMode recommended;
    bool subpixel;
  };
  using enum TextRenderingMode;
  const Case cases[] = {
      {true, true, Subpixel, Grayscale, true},
      {true, true, PlatformDefault, Subpixel, true},
      {true, true, PlatformDefault, Grayscale, false},
      {true, true, Grayscale, Subpixel, false},
      {true, false, Subpixel, Subpixel, false},
      {false, true, Subpixel, Subpixel, false},
  };
  for (const Case& c : cases) {
    platform_window().set_background_appearance(c.opaque ? platform::WindowBackgroundAppearance::Opaque
                                                         : platform::WindowBackgroundAppearance::Transparent);
    platform_window().set_subpixel_text_allowed(c.allowed);
    text_system().recommended_mode = c.recommended;
    paint([&](Window& w, App&) {
      w.next_frame_scene().clear();
      w.set_text_rendering_mode(c.app_mode);
      ASSERT_TRUE(w.paint_glyph({px(0), px(0)}, font, GlyphId{'b'}, px(16), Hsla{0, 0, 0, 1}));
      EXPECT_EQ(w.next_frame_scene().subpixel_sprites().size(), c.subpixel ? 1u : 0u);
      EXPECT_EQ(w.next_frame_scene().monochrome_sprites().size(), c.subpixel ? 0u : 1u);
    });
  }
}

TEST_F(SpritePaint, EmojiBakeInTheirColourAndKeepTheOpacityUnclamped) {
  set_scale(2);
  FontId font = mono();
  paint([&](Window& w, App&) {
    w.with_element_opacity(2.0f, [&](Window&) {
      ASSERT_TRUE(w.paint_emoji_with_color({px(1.3f), px(2)}, font, GlyphId{0x1F600}, px(16), Hsla{0, 1, 0.5f, 1}));
    });
    ASSERT_TRUE(w.paint_emoji_with_color({px(0), px(0)}, font, GlyphId{0x1F600}, px(16), Hsla{0, 1, 0.5f, 1}));
    ASSERT_TRUE(w.paint_emoji_with_color({px(0), px(0)}, font, GlyphId{0x1F600}, px(16), Hsla{0.5f, 1, 0.5f, 1}));
    auto sprites = w.next_frame_scene().polychrome_sprites();
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0].opacity, 2.0f);
    // n(2.6) = 3 and 4, no phases; plus the raster origin (-1, -27).
    EXPECT_EQ(sprites[0].bounds.origin, (Point<ScaledPixels>{ScaledPixels(2), ScaledPixels(-23)}));
    EXPECT_EQ(sprites[0].tile, sprites[1].tile);  // same colour, same tile
    EXPECT_NE(sprites[1].tile, sprites[2].tile);
    EXPECT_EQ(sprites[0].corner_radii, Corners<ScaledPixels>{});
  });
  // Red baked in as bytes; the raster bounds came from the cache the second time.
  GlyphRenderParams red;
  red.font_id = font;
  red.glyph_id = GlyphId{0x1F600};
  red.font_size = 16;
  red.scale_factor = 2;
  red.is_emoji = 1;
  red.color = {255, 0, 0, 255};
  EXPECT_TRUE(atlas().contains(red));
  EXPECT_EQ(atlas().build_count(), 2u);
  EXPECT_EQ(text_system().raster_bounds_calls, 2);
}

std::shared_ptr<const RenderImage> image_40x20(size_t frames = 1) {
  RenderImage::Frames list;
  for (size_t i = 0; i < frames; ++i) list.push_back({std::vector<uint8_t>(40 * 20 * 4, uint8_t(i)), 40, 20, 0, 0, {}});
  return std::make_shared<const RenderImage>(std::move(list));
}

TEST_F(SpritePaint, ImagesSampleOnlyTheirVisiblePart) {
  set_scale(2);
  auto image = image_40x20();
  paint([&](Window& w, App&) {
    // Fitted bounds overflowing the box on every side: the middle half shows.
    ASSERT_TRUE(w.paint_image(rect(0, 0, 50, 25), rect(-25, -12.5f, 100, 50), Corners<Pixels>::all(px(100)), image,
                              0, true));
    // An image exactly filling its box is not cropped.
    ASSERT_TRUE(w.paint_image(rect(0, 0, 50, 25), rect(0, 0, 50, 25), Corners<Pixels>::all(px(4)), image, 0, false));
    auto sprites = w.next_frame_scene().polychrome_sprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].tile.bounds, (Bounds<DevicePixels>{{DevicePixels{10}, DevicePixels{5}}, dsize(20, 10)}));
    EXPECT_EQ(sprites[0].bounds, device(0, 0, 100, 50));
    EXPECT_EQ(sprites[0].grayscale, 1u);
    EXPECT_EQ(sprites[0].corner_radii, Corners<ScaledPixels>::all(ScaledPixels(25)));  // half of 25, times 2
    EXPECT_EQ(sprites[1].tile.bounds, (Bounds<DevicePixels>{{}, dsize(40, 20)}));
    EXPECT_EQ(sprites[1].corner_radii, Corners<ScaledPixels>::all(ScaledPixels(8)));
  });
  EXPECT_EQ(atlas().build_count(), 1u);  // the same frame twice: rasterised once
}

TEST_F(SpritePaint, ImageEdgeCases) {
  auto image = image_40x20(2);
  paint([&](Window& w, App&) {
    // Nothing visible, or a degenerate image: nothing asked of the atlas.
    EXPECT_TRUE(w.paint_image(rect(0, 0, 10, 10), rect(20, 20, 40, 20), {}, image, 0, false));
    EXPECT_TRUE(w.paint_image(rect(0, 0, 10, 10), rect(0, 0, 0, 20), {}, image, 0, false));
    EXPECT_EQ(w.next_frame_scene().primitive_count(), 0u);
    // Cropped on the left only, offset clamped inside the tile.
    ASSERT_TRUE(w.paint_image(rect(10, 0, 100, 20), rect(0, 0, 40, 20), {}, image, 1, false));
    EXPECT_EQ(w.next_frame_scene().polychrome_sprites()[0].tile.bounds,
              (Bounds<DevicePixels>{{DevicePixels{10}, DevicePixels{0}}, dsize(30, 20)}));
    EXPECT_FATAL(w.paint_image(rect(0, 0, 10, 10), rect(0, 0, 10, 10), {}, image, 2, false),
                 "It's the caller's job to pass a valid frame index");
  });
  EXPECT_EQ(atlas().build_count(), 1u);
}

TEST_F(SpritePaint, DropImageRemovesEveryFrame) {
  auto image = image_40x20(2);
  paint([&](Window& w, App&) {
    ASSERT_TRUE(w.paint_image(rect(0, 0, 10, 10), rect(0, 0, 10, 10), {}, image, 1, false));
    EXPECT_TRUE(w.drop_image(image));
  });
  EXPECT_FALSE(atlas().contains(ImageKey{image->id(), 1}));
  std::vector<AtlasKey> removed = atlas().removed();
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(std::get<ImageKey>(removed[0]), (ImageKey{image->id(), 0}));
}

TEST_F(SpritePaint, IconsAreRasterisedAtTwiceTheirShownSizeAndCentred) {
  set_scale(2);
  const std::string icon = rect_svg(16, 16);
  auto paint_icon = [&](Window& w, App& app, Bounds<Pixels> bounds, const char* path) {
    return w.paint_svg(bounds, path, as_bytes(icon), TransformationMatrix::unit(), Hsla{0, 0, 0, 1}, app);
  };
  paint([&](Window& w, App& app) {
    ASSERT_TRUE(paint_icon(w, app, rect(10, 10, 16, 16), "icons/a.svg"));
    ASSERT_TRUE(paint_icon(w, app, rect(40, 10, 16, 16), "icons/a.svg"));
    auto sprites = w.next_frame_scene().monochrome_sprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].bounds, device(20, 20, 32, 32));
    EXPECT_EQ(sprites[0].tile.bounds.size, dsize(64, 64));
    // 10.3 x 10.3 at scale 2: shown over 21 x 21 device pixels, rasterised at 42 x 42.
    ASSERT_TRUE(paint_icon(w, app, rect(0, 0, 10.3f, 10.3f), "icons/b.svg"));
    EXPECT_EQ(w.next_frame_scene().monochrome_sprites()[2].bounds, device(0, 0, 21, 21));
    EXPECT_EQ(w.next_frame_scene().monochrome_sprites()[2].tile.bounds.size, dsize(42, 42));

    Result<void> zero = paint_icon(w, app, rect(0, 0, 0.2f, 16), "icons/a.svg");
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().message(), "can't render at a zero size");
    // Not given and not in the assets: nothing painted, no error.
    EXPECT_TRUE(w.paint_svg(rect(0, 0, 16, 16), "missing.svg", std::nullopt, TransformationMatrix::unit(),
                            Hsla{0, 0, 0, 1}, app));
    EXPECT_EQ(w.next_frame_scene().monochrome_sprites().size(), 3u);
  });
  EXPECT_EQ(atlas().build_count(), 2u);  // a at 64 x 64 and b at 42 x 42, each once
  EXPECT_TRUE(atlas().contains(SvgKey{"icons/a.svg", dsize(64, 64)}));

  paint([&](Window& w, App&) {
    w.invalidate_svg("icons");
    EXPECT_TRUE(w.is_refreshing());
  });
  EXPECT_FALSE(atlas().contains(SvgKey{"icons/a.svg", dsize(64, 64)}));
}

// Bounds out of all proportion (a runaway layout, an infinite fit) must not overflow the whole
// device-pixel counts derived from them: they saturate, and a NaN counts as zero.
TEST_F(SpritePaint, HugeBoundsSaturateTheirPixelCounts) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr int32_t kMost = 2147483520;  // the largest float below 2^31
  const std::string strip = rect_svg(1024, 1);  // rendered at the renderer's widest: 8192 x 8
  auto image = image_40x20();
  paint([&](Window& w, App& app) {
    ASSERT_TRUE(w.paint_svg(rect(0, 0, 1e30f, 3e9f), "strip.svg", as_bytes(strip), TransformationMatrix::unit(),
                            Hsla{0, 0, 0, 1}, app));
    ASSERT_TRUE(w.paint_svg(rect(0, 0, kInf, 1), "strip.svg", as_bytes(strip), TransformationMatrix::unit(),
                            Hsla{0, 0, 0, 1}, app));

    // An image fitted into infinite bounds: the crop's ratios are NaN; the sampled part stays
    // inside the tile.
    ASSERT_TRUE(w.paint_image(rect(10, 0, kInf, 20), rect(0, 0, kInf, 20), {}, image, 0, false));
    ASSERT_TRUE(w.paint_image(rect(0, 0, 50, 25), rect(-1e30f, -1e30f, 2e30f, 2e30f), {}, image, 0, false));
    for (const auto& sprite : w.next_frame_scene().polychrome_sprites()) {
      const Bounds<DevicePixels>& tile = sprite.tile.bounds;
      EXPECT_GE(tile.origin.x.value, 0);
      EXPECT_GE(tile.size.width.value, 0);
      EXPECT_LE(int64_t(tile.origin.x.value) + tile.size.width.value, 40);
      EXPECT_LE(int64_t(tile.origin.y.value) + tile.size.height.value, 20);
    }
  });
  // The raster sizes asked for saturated rather than wrapping to negative counts.
  // (The sprites themselves lie far outside the window and are culled.)
  std::optional<AtlasPixels> mask = atlas().pixels(SvgKey{"strip.svg", dsize(kMost, kMost)});
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->size, dsize(8192, 8));
  EXPECT_TRUE(atlas().contains(SvgKey{"strip.svg", dsize(kMost, 2)}));
}

}  // namespace
}  // namespace zoda_paint_test
