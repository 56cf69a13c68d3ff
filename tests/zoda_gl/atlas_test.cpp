#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zoda_gl/atlas.h"
#include "zoda_gl/shelf_allocator.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_gl_atlas_test {

using namespace zoda;
using zoda::platform::atlas::AtlasBuildResult;
using zoda::platform::atlas::GlyphKey;
using zoda::platform::atlas::ImageKey;
using zoda::platform::atlas::SvgKey;
using zoda_gl::GlAtlas;

Size<DevicePixels> size(int32_t w, int32_t h) { return {{w}, {h}}; }

// Inserts a tile of the key's kind filled with one byte value.
AtlasTile insert(GlAtlas& atlas, const AtlasKey& key, Size<DevicePixels> s) {
  size_t bpp = platform::atlas::texture_kind(key) == AtlasTextureKind::Polychrome ? 4 : 1;
  auto tile = atlas.get_or_insert_with(key, [&] {
    return AtlasBuildResult(AtlasPixels{s, std::vector<uint8_t>(size_t(s.width.value) * size_t(s.height.value) * bpp, 7)});
  });
  EXPECT_TRUE(tile && *tile) << (tile ? "no tile" : tile.error().to_string());
  return tile && *tile ? **tile : AtlasTile{};
}

TEST(Atlas, TexturesAreAtLeastAMegabyteAndLargerForLargerTiles) {
  GlAtlas atlas;
  AtlasTile wide = insert(atlas, SvgKey{"wide.svg", size(1500, 20)}, size(1500, 20));
  EXPECT_EQ(atlas.texture_size(wide.texture_id), size(1500, 1024));
  EXPECT_EQ(wide.bounds.size, size(1500, 20));
  AtlasTile image = insert(atlas, ImageKey{1, 0}, size(16, 16));
  EXPECT_EQ(image.texture_id.kind, AtlasTextureKind::Polychrome);
  EXPECT_EQ(atlas.texture_size(image.texture_id), size(512, 512)) << "four bytes a texel";
  AtlasTile photo = insert(atlas, ImageKey{2, 0}, size(700, 40));
  EXPECT_EQ(atlas.texture_size(photo.texture_id), size(700, 512));

  // Beyond the largest texture: refused, and no texture is made for it.
  GlAtlas small(2048);
  auto huge = small.get_or_insert_with(SvgKey{"huge.svg", size(4000, 10)}, [&] {
    return AtlasBuildResult(AtlasPixels{size(4000, 10), std::vector<uint8_t>(40000, 1)});
  });
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().detail(), "failed to allocate");
  EXPECT_FALSE(small.texture_size(AtlasTextureId{0, AtlasTextureKind::Monochrome}));
}

TEST(Atlas, ATileIsBuiltOnceAndReturnedAgain) {
  GlAtlas atlas;
  int builds = 0;
  auto build = [&] {
    ++builds;
    return AtlasBuildResult(AtlasPixels{size(4, 4), std::vector<uint8_t>(16, 1)});
  };
  auto first = atlas.get_or_insert_with(SvgKey{"a.svg", size(4, 4)}, build);
  auto second = atlas.get_or_insert_with(SvgKey{"a.svg", size(4, 4)}, build);
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_EQ(**first, **second);
  EXPECT_EQ(builds, 1);
  auto other_size = atlas.get_or_insert_with(SvgKey{"a.svg", size(8, 8)}, [&] {
    ++builds;
    return AtlasBuildResult(AtlasPixels{size(8, 8), std::vector<uint8_t>(64, 1)});
  });
  ASSERT_TRUE(other_size && *other_size);
  EXPECT_NE((**other_size).tile_id, (**first).tile_id);
  EXPECT_EQ(builds, 2);
}

TEST(Atlas, NothingAndErrorsFromTheProducerLeaveTheKeyAbsent) {
  GlAtlas atlas;
  int builds = 0;
  for (int i = 0; i < 2; ++i) {
    auto none = atlas.get_or_insert_with(ImageKey{5, 0}, [&] {
      ++builds;
      return AtlasBuildResult(std::nullopt);
    });
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
  }
  EXPECT_EQ(builds, 2);  // built again: nothing was stored
  auto failed = atlas.get_or_insert_with(ImageKey{6, 0}, [] { return AtlasBuildResult(err(Errc::io, "gone")); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), Error(Errc::io, "gone"));
  auto short_bytes = atlas.get_or_insert_with(ImageKey{7, 0}, [] {
    return AtlasBuildResult(AtlasPixels{size(4, 4), std::vector<uint8_t>(10, 0)});
  });
  ASSERT_FALSE(short_bytes);
  EXPECT_EQ(short_bytes.error().detail(), "atlas tile of 4x4 needs 64 bytes, got 10");
  EXPECT_EQ(atlas.tile_count(), 0u);
}

TEST(Atlas, RemovingSvgsGoesByWholePathComponents) {
  GlAtlas atlas;
  for (const char* path : {"icons/a", "icons/a/b.svg", "icons/ab.svg", "other/a"}) {
    insert(atlas, SvgKey{path, size(8, 8)}, size(8, 8));
    insert(atlas, SvgKey{path, size(16, 16)}, size(16, 16));
  }
  insert(atlas, ImageKey{1, 0}, size(8, 8));
  atlas.remove_svg("icons/a");
  EXPECT_EQ(atlas.tile_count(), 5u);
  int builds = 0;
  auto count_build = [&] {
    ++builds;
    return AtlasBuildResult(AtlasPixels{size(8, 8), std::vector<uint8_t>(64, 0)});
  };
  (void)atlas.get_or_insert_with(SvgKey{"icons/ab.svg", size(8, 8)}, count_build);
  (void)atlas.get_or_insert_with(SvgKey{"icons/a/b.svg", size(8, 8)}, count_build);
  EXPECT_EQ(builds, 1);  // only the removed one is built again

  struct Case {
    const char* path;
    const char* prefix;
    bool starts;
  };
  for (const Case& c : {Case{"icons/a", "icons/a", true}, Case{"icons/a/b.svg", "icons/a", true},
                        Case{"icons/ab.svg", "icons/a", false}, Case{"icons/a/b.svg", "icons/a/", true},
                        Case{"icons", "icons/a", false}, Case{"/x/y", "/", true}}) {
    EXPECT_EQ(platform::atlas::path_starts_with(c.path, c.prefix), c.starts) << c.path << " / " << c.prefix;
  }
}

TEST(Atlas, AnEmptiedTextureGivesUpItsSlotForTheNextOne) {
  GlAtlas atlas;
  // Two textures: the second made for a tile the first cannot hold.
  AtlasTile first = insert(atlas, SvgKey{"first", size(1024, 600)}, size(1024, 600));
  AtlasTile second = insert(atlas, SvgKey{"second", size(1024, 600)}, size(1024, 600));
  EXPECT_EQ(first.texture_id.index, 0u);
  EXPECT_EQ(second.texture_id.index, 1u);
  // New tiles try the newest texture first.
  AtlasTile small = insert(atlas, SvgKey{"small", size(8, 8)}, size(8, 8));
  EXPECT_EQ(small.texture_id.index, 1u);

  atlas.remove(SvgKey{"first", size(1024, 600)});
  EXPECT_FALSE(atlas.texture_size(first.texture_id));
  EXPECT_FALSE(atlas.texture(first.texture_id));
  atlas.remove(SvgKey{"first", size(1024, 600)});  // twice is harmless
  AtlasTile third = insert(atlas, SvgKey{"third", size(1024, 600)}, size(1024, 600));
  EXPECT_EQ(third.texture_id.index, 0u);  // the freed slot, not a new one
  EXPECT_FALSE(atlas.texture(AtlasTextureId{9, AtlasTextureKind::Monochrome}));
}

TEST(Atlas, SubpixelTilesAreNotProvided) {
  GlAtlas atlas;
  GlyphKey glyph;
  glyph.subpixel_rendering = 1;
  EXPECT_FATAL((void)atlas.get_or_insert_with(glyph, [] { return AtlasBuildResult(AtlasPixels{size(1, 1), {1}}); }),
               "internal error: entered unreachable code");
  glyph.subpixel_rendering = 0;
  glyph.is_emoji = 1;
  EXPECT_EQ(platform::atlas::texture_kind(glyph), AtlasTextureKind::Polychrome);
}

TEST(ShelfAllocator, RandomAllocationsNeverOverlapAndAllComeBack) {
  std::mt19937 random(3);
  zoda_gl::BucketedShelfAllocator allocator(512, 512);
  struct Live {
    uint32_t id;
    int x, y, w, h;
  };
  std::vector<Live> live;
  std::vector<uint8_t> owner(512 * 512, 0);
  for (int step = 0; step < 20000; ++step) {
    if (!live.empty() && random() % 3 == 0) {
      size_t i = random() % live.size();
      Live l = live[i];
      for (int y = l.y; y < l.y + l.h; ++y) {
        for (int x = l.x; x < l.x + l.w; ++x) owner[size_t(y * 512 + x)] = 0;
      }
      allocator.deallocate(l.id);
      live[i] = live.back();
      live.pop_back();
      continue;
    }
    int w = 1 + int(random() % 40), h = 1 + int(random() % 40);
    auto a = allocator.allocate(w, h);
    if (!a) continue;
    ASSERT_GE(a->x, 0);
    ASSERT_GE(a->y, 0);
    ASSERT_LE(a->x + w, 512);
    ASSERT_LE(a->y + h, 512);
    for (const Live& l : live) ASSERT_NE(l.id, a->id);
    for (int y = a->y; y < a->y + h; ++y) {
      for (int x = a->x; x < a->x + w; ++x) {
        ASSERT_EQ(owner[size_t(y * 512 + x)], 0) << "overlap at " << x << "," << y << " step " << step;
        owner[size_t(y * 512 + x)] = 1;
      }
    }
    live.push_back({a->id, a->x, a->y, w, h});
  }
  EXPECT_GT(live.size(), 100u);
  for (const Live& l : live) allocator.deallocate(l.id);
  EXPECT_TRUE(allocator.is_empty());
  EXPECT_TRUE(allocator.allocate(512, 512));
  EXPECT_FALSE(allocator.allocate(513, 1));
}

}  // namespace zoda_gl_atlas_test
